#pragma once

#include "settings/DeviceSettings.h"

#include <array>
#include <cstdint>

namespace quorvane {

enum class KeyKind {
    Flag,    // written as 1 or 0; any number but 0 reads as 1
    Integer, // written as the field's value; reads as the low eight bits of the number
};

// One key of a settings file's "MAIN_SETTINGS" section and its field. A key that is missing or
// holds no integer reads as the field's start-up default, and so does a value outside min..max.
struct SettingsKey {
    const char* name;
    KeyKind kind;
    std::uint8_t DeviceSettings::*field;
    std::uint8_t min;
    std::uint8_t max;
};

// The keys in the order in which they are written and read. The note priority key is spelt
// "MidiNotePrioity" in every settings file. A channel of 0 would become a wrong status byte on
// the wire, and a priority above 3 selects no choice on the page and reaches the board unchanged,
// so both are brought into range as well.
inline constexpr std::array<SettingsKey, 10> kSettingsKeys{{
    {"ClockStartMode", KeyKind::Flag, &DeviceSettings::ClockStartMode, 0, 1},
    {"ArpEndNotes", KeyKind::Flag, &DeviceSettings::ArpEndNotes, 0, 1},
    {"ArpGateTime", KeyKind::Flag, &DeviceSettings::ArpGateTime, 0, 1},
    {"ArpDownMode", KeyKind::Flag, &DeviceSettings::ArpDownMode, 0, 1},
    {"SequenceTie", KeyKind::Flag, &DeviceSettings::SequenceTie, 0, 1},
    {"SequenceStopMode", KeyKind::Flag, &DeviceSettings::SequenceStopMode, 0, 1},
    {"MidiChannel", KeyKind::Integer, &DeviceSettings::MidiChannel, kMidiChannelMin,
     kMidiChannelMax},
    {"MidiClockRate", KeyKind::Integer, &DeviceSettings::MidiClockRate, 0, kMidiClockRateMax},
    {"MidiDelay", KeyKind::Integer, &DeviceSettings::MidiDelay, 0, kMidiDelayMax},
    {"MidiNotePrioity", KeyKind::Integer, &DeviceSettings::NotePriority, 0, kNotePriorityMax},
}};

} // namespace quorvane
