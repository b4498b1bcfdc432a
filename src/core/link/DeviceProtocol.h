#pragma once

#include "link/MidiLink.h"
#include "link/SysEx.h"

#include <cstdint>

namespace quorvane {

inline constexpr std::uint8_t kHighestParameter = 17;

// The board's acknowledgement: the letter A at index 5 of its reply (the bootloader answers one
// place earlier, see the firmware upload).
inline constexpr std::uint8_t kAcknowledged = 0x41;
inline constexpr std::size_t kAcknowledgementIndex = 5;

// Board commands.
inline constexpr std::uint8_t kCommandReset = 4;
inline constexpr std::uint8_t kCommandLaunchBootloader = 8;
inline constexpr std::uint8_t kCommandFactoryReset = 9;

enum IdentityResult : int {
    IdentityReplied = 0, // some SysEx reply came back; the identity, if it was one, is in the link
    IdentityNoReply = 1,
};

// The results of the parameter and command exchanges. Each exchange gives those named in its
// comment below; callers OR the results of several exchanges and test the whole once.
enum ExchangeResult : int {
    ExchangeDone = 0,
    ExchangeNumberTooHigh = 1, // parameter number above 17: nothing was sent
    ExchangeLinkClosed = 2,    // nothing was sent
    ExchangeNoReply = 3,
    ExchangeNotAcknowledged = 4,   // a write or a command
    ExchangeNotParameterReply = 4, // a read: the reply is no parameter reply
    ExchangeOtherParameter = 5,    // a read: the reply is for another parameter
};

// Sends the universal identity request on the buffer that OpenMidi armed.
int RequestIdentity(MidiLink& link);

// The parameter exchanges are made again within the link's repeats; the commands never are.

// ExchangeDone with the value stored in `value`; ExchangeNumberTooHigh, ExchangeLinkClosed,
// ExchangeNoReply, ExchangeNotParameterReply, ExchangeOtherParameter.
int GetParameter(MidiLink& link, std::uint8_t number, std::uint8_t& value);

// ExchangeDone when acknowledged; ExchangeNumberTooHigh, ExchangeLinkClosed, ExchangeNoReply,
// ExchangeNotAcknowledged.
int SetParameter(MidiLink& link, std::uint8_t number, std::uint8_t value);

// ExchangeDone when acknowledged; ExchangeLinkClosed, ExchangeNoReply, ExchangeNotAcknowledged.
int SendCommand(MidiLink& link, std::uint8_t command);

} // namespace quorvane
