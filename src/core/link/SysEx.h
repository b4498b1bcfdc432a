#pragma once

#include <cstdint>
#include <span>

namespace quorvane {

// The bytes that open and close a system-exclusive message.
inline constexpr std::uint8_t kSysExStart = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;

// The board's address, bytes 1 and 2 of its messages: the manufacturer ID that MIDI sets aside
// for non-commercial use, and the board's device ID.
inline constexpr std::uint8_t kManufacturerId = 0x7D;
inline constexpr std::uint8_t kDeviceId = 0x23;

// A whole system-exclusive message as a port delivers or takes it: F0 first, F7 last, so at
// least those two bytes.
constexpr bool IsCompleteSysEx(std::span<const std::uint8_t> message) {
    return message.size() >= 2 && message.front() == kSysExStart && message.back() == kSysExEnd;
}

} // namespace quorvane
