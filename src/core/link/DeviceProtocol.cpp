/*
 * Builds the SysEx requests for the board, sends them over the link and judges the reply left in
 * the link's buffer. Parameter reads and writes use the repeatable transaction, commands the plain
 * one. The buffer is looked at only after a transaction has returned 0, and failures come back as
 * result codes.
 */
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

// Judges whatever reply the buffer holds, so call it only straight after a transaction that
// succeeded.
bool Acknowledged(const MidiLink& link) {
    return link.ReplyBuffer()[kAcknowledgementIndex] == kAcknowledged;
}

} // namespace

int RequestIdentity(MidiLink& link) {
    // Clearing has to come before sending; done afterwards, it could wipe the answer to this
    // request.
    link.ClearIdentityCapture();
    link.SendSysExAndWait(kUniversalIdentityRequest, link.timing().identityWait);
    return link.ReplyReturned() ? IdentityReplied : IdentityNoReply;
}

int GetParameter(MidiLink& link, std::uint8_t number, std::uint8_t& value) {
    const std::array<std::uint8_t, 6> request{kSysExStart,    kManufacturerId, kDeviceId,
                                              kParameterRead, number,          kSysExEnd};
    // Tested before the link, so a number such as 18 gives ExchangeNumberTooHigh even when the
    // link is closed.
    if (number > kHighestParameter) {
        return ExchangeNumberTooHigh;
    }
    if (!link.IsMidiOpen()) {
        return ExchangeLinkClosed;
    }
    if (link.RepeatableTransaction(request) != 0) {
        return ExchangeNoReply;
    }
    const auto reply = link.ReplyBuffer();
    // The command byte is checked before the number, since index 4 means a parameter number only
    // in a parameter reply. `value` stays untouched on every failure.
    if (reply[kCommandIndex] != kParameterRead) {
        return ExchangeNotParameterReply;
    }
    if (reply[kNumberIndex] != number) {
        return ExchangeOtherParameter;
    }
    // Joins the two halves that SetParameter splits: nibbles 10 and 5 give 10 * 16 + 5 = 165.
    value = static_cast<std::uint8_t>(reply[kHighNibbleIndex] * 16 + reply[kLowNibbleIndex]);
    return ExchangeDone;
}

int SetParameter(MidiLink& link, std::uint8_t number, std::uint8_t value) {
    // SysEx data bytes carry only seven bits, so the value goes out as two nibbles, high one
    // first: 165 (0xA5) becomes 0x0A and 0x05.
    const std::array<std::uint8_t, 8> request{kSysExStart,
                                              kManufacturerId,
                                              kDeviceId,
                                              kParameterWrite,
                                              number,
                                              static_cast<std::uint8_t>(value >> 4),
                                              static_cast<std::uint8_t>(value & 0x0F),
                                              kSysExEnd};
    if (number > kHighestParameter) {
        return ExchangeNumberTooHigh;
    }
    if (!link.IsMidiOpen()) {
        return ExchangeLinkClosed;
    }
    if (link.RepeatableTransaction(request) != 0) {
        return ExchangeNoReply;
    }
    return Acknowledged(link) ? ExchangeDone : ExchangeNotAcknowledged;
}

int SendCommand(MidiLink& link, std::uint8_t command) {
    const std::array<std::uint8_t, 5> request{kSysExStart, kManufacturerId, kDeviceId, command,
                                              kSysExEnd};
    if (!link.IsMidiOpen()) {
        return ExchangeLinkClosed;
    }
    // Not the repeatable transaction: if only the reply were lost, a repeat would make the board
    // carry out the command twice.
    if (link.SysExTransaction(request) != 0) {
        return ExchangeNoReply;
    }
    return Acknowledged(link) ? ExchangeDone : ExchangeNotAcknowledged;
}

} // namespace quorvane
