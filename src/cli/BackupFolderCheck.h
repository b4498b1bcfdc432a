#pragma once

#include <filesystem>
#include <string>

namespace quorvane::cli {

// Why `folder` is not a backup folder of this tool, for the user ("it holds notes.txt, which a
// backup does not"); empty when it is one: it holds the manifest and nothing but the files a
// backup holds, each a regular file. Only such a folder may be replaced by a new backup.
std::string WhyNotABackup(const std::filesystem::path& folder);

} // namespace quorvane::cli
