#include "link/DeviceProtocol.h"

#include "link/Identity.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::uint8_t kParameterRead = 0x21;
constexpr std::uint8_t kParameterWrite = 0x22;
// Where parameter replies carry their command byte, parameter number and value nibbles.
constexpr std::size_t kCommandIndex = 3;
constexpr std::size_t kNumberIndex = 4;
constexpr std::size_t kHighNibbleIndex = 5;
constexpr std::size_t kLowNibbleIndex = 6;

bool Acknowledged(const MidiLink& link) {
    return link.ReplyBuffer()[kAcknowledgementIndex] == kAcknowledged;
}

} // namespace

int RequestIdentity(MidiLink& link) {
    link.ClearIdentityCapture();
    link.SendSysExAndWait(kUniversalIdentityRequest, link.timing().identityWait);
    return link.ReplyReturned() ? 0 : 1;
}

int GetParameter(MidiLink& link, std::uint8_t number, std::uint8_t& value) {
    const std::array<std::uint8_t, 6> request{0xF0,           kManufacturerId, kDeviceId,
                                              kParameterRead, number,          0xF7};
    if (number > kHighestParameter) {
        return 1;
    }
    if (!link.IsMidiOpen()) {
        return 2;
    }
    if (link.SysExTransaction(request) != 0) {
        return 3;
    }
    const auto reply = link.ReplyBuffer();
    if (reply[kCommandIndex] != kParameterRead) {
        return 4;
    }
    if (reply[kNumberIndex] != number) {
        return 5;
    }
    value = static_cast<std::uint8_t>(reply[kHighNibbleIndex] * 16 + reply[kLowNibbleIndex]);
    return 0;
}

int SetParameter(MidiLink& link, std::uint8_t number, std::uint8_t value) {
    const std::array<std::uint8_t, 8> request{0xF0,
                                              kManufacturerId,
                                              kDeviceId,
                                              kParameterWrite,
                                              number,
                                              static_cast<std::uint8_t>(value >> 4),
                                              static_cast<std::uint8_t>(value & 0x0F),
                                              0xF7};
    if (number > kHighestParameter) {
        return 1;
    }
    if (!link.IsMidiOpen()) {
        return 2;
    }
    if (link.SysExTransaction(request) != 0) {
        return 3;
    }
    return Acknowledged(link) ? 0 : 4;
}

int SendCommand(MidiLink& link, std::uint8_t command) {
    const std::array<std::uint8_t, 5> request{0xF0, kManufacturerId, kDeviceId, command, 0xF7};
    if (!link.IsMidiOpen()) {
        return 2;
    }
    if (link.SysExTransaction(request) != 0) {
        return 3;
    }
    return Acknowledged(link) ? 0 : 4;
}

} // namespace quorvane
