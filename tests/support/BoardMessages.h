/*
 * Builds parameter messages and acknowledgements byte by byte, so that tests compare against bytes
 * written out here.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace quorvane::testing {

// The bytes of the board's parameter messages, for tests on either side of the link.
using MessageBytes = std::vector<std::uint8_t>;

inline MessageBytes readRequest(std::uint8_t number) {
    return {0xF0, 0x7D, 0x23, 0x21, number, 0xF7};
}
// The value travels as two four-bit halves, which keeps these data bytes below 0x80: 0xA5 becomes
// 0x0A, 0x05.
inline MessageBytes writeRequest(std::uint8_t number, std::uint8_t value) {
    return {0xF0,
            0x7D,
            0x23,
            0x22,
            number,
            static_cast<std::uint8_t>(value >> 4),
            static_cast<std::uint8_t>(value & 0x0F),
            0xF7};
}
// Same layout as a write, with command 0x21 in byte 3.
inline MessageBytes parameterReply(std::uint8_t number, std::uint8_t value) {
    MessageBytes reply = writeRequest(number, value);
    reply[3] = 0x21;
    return reply;
}
inline MessageBytes acknowledgement(std::uint8_t commandByte, std::uint8_t subject) {
    return {0xF0, 0x7D, 0x23, commandByte, subject, 0x41, 0xF7};
}

} // namespace quorvane::testing
