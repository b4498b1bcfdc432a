#pragma once

#include "ProgramVersion.h"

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

// What `--version` prints and a backup's manifest records as its tool: "quorvane-cli 0.1.0".
inline std::string ToolVersionText() {
    return std::string("quorvane-cli ") + kProgramVersion;
}

} // namespace quorvane::cli
