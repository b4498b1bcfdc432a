#pragma once

#include "link/SysEx.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvane {

// The MIDI universal non-real-time identity request, to every device on the port.
inline constexpr std::array<std::uint8_t, 6> kUniversalIdentityRequest{
    kSysExStart, 0x7E, 0x7F, 0x06, 0x01, kSysExEnd};

// The identity characters in an identity reply.
inline constexpr std::size_t kIdentityLength = 16;

// What the board's identity reply tells: its identity text up to the first NUL and the
// firmware version derived from its characters (0x140 for 1.40).
struct BoardIdentity {
    std::string text;
    std::uint16_t firmwareVersion = 0;
};

// The identity in `message` when it is taken for an identity reply: F0 at index 0 and F7 at
// index 23, whatever lies between; empty otherwise.
std::optional<BoardIdentity> IdentityFromReply(std::span<const std::uint8_t> message);

} // namespace quorvane
