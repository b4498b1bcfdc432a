#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::cli {

// The manifest of a backup folder, backup.json: where the backup came from and a SHA-256 of
// each of its files, so that a restore refuses files that are missing or have changed.
struct Manifest {
    std::string identity; // the board's identity text
    std::string firmware; // its firmware version, "1.41", or "unknown"
    std::string date;     // when the backup was made, ISO 8601 in UTC
    std::string tool;     // the tool that made it, with its version
    std::vector<std::pair<std::string, std::string>> files; // file name, SHA-256 in hex

    // The checksum recorded for `file`; nullopt when the manifest does not list it.
    std::optional<std::string> Checksum(std::string_view file) const;
};

// The manifest as a JSON object, one member a line.
std::string ManifestJson(const Manifest& manifest);

// Reads back a manifest that ManifestJson wrote, listing the files named in `files`; nullopt
// when one of its members or one of those files is missing.
std::optional<Manifest> ParseManifest(std::string_view json, const std::vector<std::string>& files);

} // namespace quorvane::cli
