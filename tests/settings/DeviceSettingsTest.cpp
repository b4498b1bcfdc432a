#include "settings/DeviceSettings.h"

#include <array>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

std::array<int, 15> Fields(const DeviceSettings& s) {
    return {s.MidiChannel,  s.MidiDelay,        s.ArpGateTime,    s.ArpEndNotes,   s.ArpDownMode,
            s.SequenceTie,  s.SequenceStopMode, s.ClockStartMode, s.MidiClockRate, s.NotePriority,
            s.PitchbendDac, s.ModWheelDac,      s.VelocityDac,    s.Manual1Dac,    s.Manual2Dac};
}

TEST(DeviceSettings, StartsWithTheBoardDefaults) {
    EXPECT_EQ(Fields(DeviceSettings{}),
              (std::array<int, 15>{1, 10, 1, 0, 0, 1, 0, 0, 0, 0, 1, 2, 0, 3, 0}));
}

TEST(DeviceSettings, ResetMainSettingsKeepsTheDacAssignments) {
    DeviceSettings settings;
    settings.MidiChannel = 16;
    settings.MidiDelay = 127;
    settings.NotePriority = 3;
    settings.ClockStartMode = 1;
    settings.PitchbendDac = 4;
    settings.ModWheelDac = 0;
    settings.VelocityDac = 1;
    settings.Manual1Dac = 2;
    settings.Manual2Dac = 3;

    ResetMainSettings(settings);

    EXPECT_EQ(Fields(settings),
              (std::array<int, 15>{1, 10, 1, 0, 0, 1, 0, 0, 0, 0, 4, 0, 1, 2, 3}));
}

} // namespace
} // namespace quorvane
