#pragma once

#include <cstdint>
#include <vector>

namespace quorvane::testing {

// The editor's parameter messages as the board receives them.
inline std::vector<std::uint8_t> ReadRequest(std::uint8_t parameter) {
    return {0xF0, 0x7D, 0x23, 0x21, parameter, 0xF7};
}

inline std::vector<std::uint8_t> WriteRequest(std::uint8_t parameter, std::uint8_t value) {
    return {0xF0,
            0x7D,
            0x23,
            0x22,
            parameter,
            static_cast<std::uint8_t>(value >> 4),
            static_cast<std::uint8_t>(value & 0x0F),
            0xF7};
}

} // namespace quorvane::testing
