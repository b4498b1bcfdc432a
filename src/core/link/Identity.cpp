#include "link/Identity.h"

#include <algorithm>

namespace quorvane {

namespace {

// Offsets of the identity characters in an identity reply and of its closing F7.
constexpr std::size_t kIdentityOffset = 7;
constexpr std::size_t kIdentityReplyEnd = 23;

std::uint16_t VersionFromIdentity(const std::string& identity) {
    const auto digit = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(identity[i])) - 0x30u;
    };
    return static_cast<std::uint16_t>(digit(12) * 256u + digit(14) * 16u + digit(15));
}

} // namespace

std::optional<BoardIdentity> IdentityFromReply(std::span<const std::uint8_t> message) {
    if (message.size() <= kIdentityReplyEnd || message[0] != kSysExStart ||
        message[kIdentityReplyEnd] != kSysExEnd) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(&message[kIdentityOffset]), kIdentityLength);
    const std::uint16_t version = VersionFromIdentity(text);
    // The identity is a C string: a NUL ends it, one at its start leaves it empty. The version
    // still comes from the characters at their fixed places.
    text.resize(std::min(text.find('\0'), text.size()));
    return BoardIdentity{std::move(text), version};
}

} // namespace quorvane
