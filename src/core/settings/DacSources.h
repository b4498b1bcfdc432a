#pragma once

#include "settings/DeviceSettings.h"

#include <array>
#include <cstdint>

namespace quorvane {

inline constexpr std::uint8_t kPitchbendRangeMax = 5; // semitones
inline constexpr std::uint8_t kPitchbendRangeDefault = 2;

// What the user asks the board to route: one DAC (0 = off, 1..4) per control source, and the
// pitch-bend range. The sources start as the settings record does.
struct DacAssignments {
    std::uint8_t PitchbendDac = DeviceSettings{}.PitchbendDac;
    std::uint8_t ModWheelDac = DeviceSettings{}.ModWheelDac;
    std::uint8_t VelocityDac = DeviceSettings{}.VelocityDac;
    std::uint8_t Manual1Dac = DeviceSettings{}.Manual1Dac;
    std::uint8_t Manual2Dac = DeviceSettings{}.Manual2Dac;
    std::uint8_t PitchbendRange = kPitchbendRangeDefault;

    bool operator==(const DacAssignments&) const = default;
};

// One value of the DAC routing: the DAC of a control source, or the pitch-bend range.
struct DacValue {
    const char* name;       // as the code spells it; also its key in a backup's settings file
    std::uint8_t parameter; // the board parameter that carries it
    std::uint8_t max;       // its largest value; the smallest is 0
    std::uint8_t DacAssignments::*assignment;
    std::uint8_t DeviceSettings::*field; // null for the range, which the record does not hold
};

// The control sources, in the order of the CV/DAC page's groups.
inline constexpr std::array<DacValue, 5> kDacSources{{
    {"PitchbendDac", 12, kDacNumberMax, &DacAssignments::PitchbendDac,
     &DeviceSettings::PitchbendDac},
    {"ModWheelDac", 13, kDacNumberMax, &DacAssignments::ModWheelDac, &DeviceSettings::ModWheelDac},
    {"VelocityDac", 14, kDacNumberMax, &DacAssignments::VelocityDac, &DeviceSettings::VelocityDac},
    {"Manual1Dac", 15, kDacNumberMax, &DacAssignments::Manual1Dac, &DeviceSettings::Manual1Dac},
    {"Manual2Dac", 16, kDacNumberMax, &DacAssignments::Manual2Dac, &DeviceSettings::Manual2Dac},
}};

inline constexpr DacValue kPitchbendRange{"PitchbendRange", 11, kPitchbendRangeMax,
                                          &DacAssignments::PitchbendRange, nullptr};

// Every value of DacAssignments: the sources in page order, then the range.
inline constexpr std::array<DacValue, kDacSources.size() + 1> kDacValues = [] {
    std::array<DacValue, kDacSources.size() + 1> values{};
    for (std::size_t i = 0; i < kDacSources.size(); ++i) {
        values[i] = kDacSources[i];
    }
    values.back() = kPitchbendRange;
    return values;
}();

} // namespace quorvane
