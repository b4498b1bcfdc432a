#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvane::cli {

// The firmware version as its identity characters tell it, e.g. 0x141 as "1.41".
inline std::string VersionText(std::uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", version >> 8, version & 0xFF);
    return text;
}

} // namespace quorvane::cli
