#pragma once

#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <functional>

namespace quorvane {

// The firmware from which on the board keeps the note priority (1.40).
inline constexpr std::uint16_t kNotePriorityFirmware = 0x140;

// Reads the ten main settings from the board, parameter by parameter. Every request is made;
// fields are stored only up to the first failure. Returns the OR of all results: 0 when every
// exchange succeeded. The note priority takes part only from firmware 1.40 on.
int ReadMainSettings(MidiLink& link, DeviceSettings& settings);

// Told after each write of a main setting which one it was and the exchange's result.
using MainSettingWritten = std::function<void(std::uint8_t DeviceSettings::*field, int result)>;

// Writes the ten main settings to the board; every write is made whatever the earlier results.
// Returns the OR of all results; `written`, when given, hears of each. With `notePriority` false
// the note priority is left out whatever the firmware: the caller has no value for it (a backup
// of a board before 1.40).
int WriteMainSettings(MidiLink& link, const DeviceSettings& settings, bool notePriority = true,
                      const MainSettingWritten& written = {});

} // namespace quorvane
