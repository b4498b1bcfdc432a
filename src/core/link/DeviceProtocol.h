#pragma once

#include "link/MidiLink.h"

#include <cstdint>

namespace quorvane {

inline constexpr std::uint8_t kHighestParameter = 17;

// Framing shared by every board message, and the board's acknowledgement: the letter A at
// index 5 of its reply (the bootloader answers one place earlier, see the firmware upload).
inline constexpr std::uint8_t kManufacturerId = 0x7D;
inline constexpr std::uint8_t kDeviceId = 0x23;
inline constexpr std::uint8_t kAcknowledged = 0x41;
inline constexpr std::size_t kAcknowledgementIndex = 5;

// Board commands.
inline constexpr std::uint8_t kCommandReset = 4;
inline constexpr std::uint8_t kCommandLaunchBootloader = 8;
inline constexpr std::uint8_t kCommandFactoryReset = 9;

// Sends the universal identity request on the buffer that OpenMidi armed. 0 some SysEx reply
// came back (the identity, if it was one, is in the link); 1 nothing came back.
int RequestIdentity(MidiLink& link);

// 0 read and stored in `value`; 1 number above 17; 2 link closed; 3 no reply;
// 4 the reply is not a parameter reply; 5 the reply is for another parameter.
int GetParameter(MidiLink& link, std::uint8_t number, std::uint8_t& value);

// 0 acknowledged; 1 number above 17; 2 link closed; 3 no reply; 4 no acknowledgement.
int SetParameter(MidiLink& link, std::uint8_t number, std::uint8_t value);

// 0 acknowledged; 2 link closed; 3 no reply; 4 no acknowledgement.
int SendCommand(MidiLink& link, std::uint8_t command);

} // namespace quorvane
