#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::platform {

// File names travel through the program as UTF-8 strings. A path made from a plain string takes
// it in the system's narrow encoding, which on Windows is a code page, not UTF-8; these two
// convert explicitly (on POSIX systems they leave the bytes as they are).
inline std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace quorvane::platform
