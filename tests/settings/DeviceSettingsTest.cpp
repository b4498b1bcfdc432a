/*
 * Checks the values a new DeviceSettings starts with and which of them ResetMainSettings puts
 * back, comparing all fields at once as an array.
 */
#include "settings/DeviceSettings.h"

#include <array>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The order here fixes the meaning of each position in the expected arrays: ten main settings,
// then the five DAC assignments.
std::array<int, 15> Fields(const DeviceSettings& s) {
    return {s.MidiChannel,  s.MidiDelay,        s.ArpGateTime,    s.ArpEndNotes,   s.ArpDownMode,
            s.SequenceTie,  s.SequenceStopMode, s.ClockStartMode, s.MidiClockRate, s.NotePriority,
            s.PitchbendDac, s.ModWheelDac,      s.VelocityDac,    s.Manual1Dac,    s.Manual2Dac};
}

TEST(DeviceSettings, StartsWithTheBoardDefaults) {
    EXPECT_EQ(Fields(DeviceSettings{}),
              (std::array<int, 15>{1, 10, 1, 0, 0, 1, 0, 0, 0, 0, 1, 2, 0, 3, 0}));
}

// Every DAC field starts away from its default, so a reset that touched one would show.
TEST(DeviceSettings, ResetMainSettingsKeepsTheDacAssignments) {
    DeviceSettings settings{.MidiChannel = 16,
                            .MidiDelay = 127,
                            .ClockStartMode = 1,
                            .NotePriority = 3,
                            .PitchbendDac = 4,
                            .ModWheelDac = 0,
                            .VelocityDac = 1,
                            .Manual1Dac = 2,
                            .Manual2Dac = 3};

    ResetMainSettings(settings);

    EXPECT_EQ(Fields(settings),
              (std::array<int, 15>{1, 10, 1, 0, 0, 1, 0, 0, 0, 0, 4, 0, 1, 2, 3}));
}

} // namespace
} // namespace quorvane
