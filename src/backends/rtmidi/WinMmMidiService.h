#pragma once

#include "MidiService.h"

#include <optional>
#include <string>

namespace quorvane::rtmidi {

// WinMM's part of the MIDI service. RtMidi's WinMM objects list the devices under their own
// names (at most 31 characters) with the device's number appended, and report every refusal to
// open a device alike; the service asks WinMM itself why.

// RtMidi's objects on WinMM. Empty when RtMidi cannot create them.
std::optional<MidiService> OpenWinMmMidiService(const ClientNames& names);

// Why WinMM refuses to open device `device` of the inputs (`input`) or of the outputs, in words
// for the user: the device is asked to open once more, and closed again at once should it open
// now. `shownName` is the device's name as the user saw it listed.
std::string ExplainWinMmOpenFailure(bool input, unsigned device, const std::string& shownName);

} // namespace quorvane::rtmidi
