#include "settings/DacAssignments.h"

#include "link/DeviceProtocol.h"

#include <algorithm>
#include <array>
#include <string>

namespace quorvane {

namespace {

// One board parameter of the exchange. The range is the one value that is no DAC field.
struct DacStep {
    std::uint8_t parameter;
    std::uint8_t DacAssignments::*source;
    std::uint8_t DeviceSettings::*field; // null for the range
};

constexpr std::array<DacStep, 6> kSteps{{
    {12, &DacAssignments::PitchbendDac, &DeviceSettings::PitchbendDac},
    {11, &DacAssignments::PitchbendRange, nullptr},
    {13, &DacAssignments::ModWheelDac, &DeviceSettings::ModWheelDac},
    {14, &DacAssignments::VelocityDac, &DeviceSettings::VelocityDac},
    {15, &DacAssignments::Manual1Dac, &DeviceSettings::Manual1Dac},
    {16, &DacAssignments::Manual2Dac, &DeviceSettings::Manual2Dac},
}};

} // namespace

std::optional<Message> FindDacConflict(const DacAssignments& assignments) {
    const std::array<std::uint8_t, 5> sources{assignments.PitchbendDac, assignments.ModWheelDac,
                                              assignments.VelocityDac, assignments.Manual1Dac,
                                              assignments.Manual2Dac};
    for (std::uint8_t dac = Dac1; dac <= Dac4; ++dac) {
        if (std::count(sources.begin(), sources.end(), dac) >= 2) {
            const std::string name = "DAC" + std::to_string(dac);
            return Message{"Aborted. Only assign one source to " + name + ".", name + " Conflict",
                           MessageIcon::Warning};
        }
    }
    return std::nullopt;
}

int WriteDacAssignments(MidiLink& link, DeviceSettings& settings,
                        const DacAssignments& assignments) {
    int accumulator = 0;
    for (const DacStep& step : kSteps) {
        const std::uint8_t value = assignments.*step.source;
        if (step.field != nullptr) {
            settings.*step.field = value;
        }
        accumulator |= SetParameter(link, step.parameter, value);
    }
    return accumulator;
}

int ReadDacAssignments(MidiLink& link, DeviceSettings& settings, std::uint8_t& range) {
    int accumulator = 0;
    for (const DacStep& step : kSteps) {
        std::uint8_t value = 0;
        accumulator |= GetParameter(link, step.parameter, value);
        if (accumulator != 0) {
            continue;
        }
        if (step.field != nullptr) {
            settings.*step.field = value;
        } else {
            range = std::min(value, kPitchbendRangeMax);
        }
    }
    return accumulator;
}

} // namespace quorvane
