#pragma once

#include <cstdint>

namespace quorvane {

// DAC numbering shared by the five DAC assignment fields.
enum DacNumber : std::uint8_t { DacOff = 0, Dac1 = 1, Dac2 = 2, Dac3 = 3, Dac4 = 4 };

// The editor's copy of the settings the board keeps in its own memory: ten main settings
// followed by the five DAC assignments, each one unsigned byte. Member initialisers are the
// start-up defaults.
struct DeviceSettings {
    std::uint8_t MidiChannel = 1;      // 1..16
    std::uint8_t MidiDelay = 10;       // 0..127
    std::uint8_t ArpGateTime = 1;      // 0 = 50 %, 1 = 100 %
    std::uint8_t ArpEndNotes = 0;      // 0 = play once, 1 = play twice
    std::uint8_t ArpDownMode = 0;      // 0 = up/down, 1 = down only
    std::uint8_t SequenceTie = 1;      // 0 = disabled, 1 = enabled
    std::uint8_t SequenceStopMode = 0; // 0 = normal, 1 = at sequence end only
    std::uint8_t ClockStartMode = 0;   // 0 = sync to user, 1 = sync to clock
    std::uint8_t MidiClockRate = 0;    // 0..15, index into the clock rate labels; 0 = off
    std::uint8_t NotePriority = 0;     // 0 = last, 1 = highest, 2 = lowest, 3 = one note
    std::uint8_t PitchbendDac = Dac1;
    std::uint8_t ModWheelDac = Dac2;
    std::uint8_t VelocityDac = DacOff;
    std::uint8_t Manual1Dac = Dac3;
    std::uint8_t Manual2Dac = DacOff;

    bool operator==(const DeviceSettings&) const = default;
};

// Value sets of the fields.
inline constexpr std::uint8_t kMidiChannelMin = 1;
inline constexpr std::uint8_t kMidiChannelMax = 16;
inline constexpr std::uint8_t kMidiDelayMax = 127;
inline constexpr std::uint8_t kMidiClockRateMax = 15;
inline constexpr std::uint8_t kNotePriorityMax = 3;
inline constexpr std::uint8_t kDacNumberMax = Dac4;

enum NotePriorityValue : std::uint8_t {
    PriorityLast = 0,
    PriorityHighest = 1,
    PriorityLowest = 2,
    PriorityOneNote = 3,
};

// Sets the ten main settings to their start-up defaults and leaves the DAC fields alone.
void ResetMainSettings(DeviceSettings& settings);

} // namespace quorvane
