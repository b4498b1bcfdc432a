#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits. Backups record it for
// each file so that a restore can tell a changed or damaged file from the one it saved.
std::string Sha256Hex(std::string_view bytes);

} // namespace quorvane
