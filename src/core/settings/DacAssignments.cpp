/*
 * Checks a DAC routing for clashes and exchanges it with the board, one parameter at a time.
 * Writing and reading both walk kExchangeOrder, whose entries carry the parameter number and the
 * member pointers, so neither loop names a field. Neither runs the conflict check, which is left
 * to the caller.
 */
#include "settings/DacAssignments.h"

#include "link/DeviceProtocol.h"

#include <algorithm>
#include <array>
#include <string>

namespace quorvane {

namespace {

// The board's order of the exchange: the pitch-bend source, its range, then the other sources.
constexpr std::array<DacValue, kDacValues.size()> kExchangeOrder = [] {
    // Five sources and the range fill the six places exactly. The parameters go out as 12, 11, 13,
    // 14, 15, 16.
    std::array<DacValue, kDacValues.size()> steps{};
    std::size_t next = 0;
    for (const DacValue& source : kDacSources) {
        steps[next++] = source;
        if (source.field == &DeviceSettings::PitchbendDac) {
            steps[next++] = kPitchbendRange;
        }
    }
    return steps;
}();

} // namespace

std::optional<Message> FindDacConflict(const DacAssignments& assignments) {
    std::array<std::uint8_t, kDacSources.size()> sources{};
    std::transform(
        kDacSources.begin(), kDacSources.end(), sources.begin(),
        [&assignments](const DacValue& source) { return assignments.*source.assignment; });
    // Counting starts at Dac1 because several sources may be off (0) at once.
    for (std::uint8_t dac = Dac1; dac <= Dac4; ++dac) {
        if (std::count(sources.begin(), sources.end(), dac) >= 2) {
            const std::string name = "DAC" + std::to_string(dac);
            return Message{"Aborted. Only assign one source to " + name + ".", name + " Conflict",
                           MessageIcon::Warning};
        }
    }
    return std::nullopt;
}

int WriteDacAssignments(MidiLink& link, DeviceSettings& settings, const DacAssignments& assignments,
                        const DacValueWritten& written) {
    int accumulator = 0;
    for (const DacValue& step : kExchangeOrder) {
        const std::uint8_t value = assignments.*step.assignment;
        // The range has no field in the record, and going through a null member pointer would be
        // undefined.
        if (step.field != nullptr) {
            settings.*step.field = value;
        }
        const int result = SetParameter(link, step.parameter, value);
        if (written) {
            written(step, result);
        }
        accumulator |= result;
    }
    return accumulator;
}

int ReadDacAssignments(MidiLink& link, DeviceSettings& settings, std::uint8_t& range) {
    int accumulator = 0;
    for (const DacValue& step : kExchangeOrder) {
        std::uint8_t value = 0;
        // Once a result is nonzero the OR stays nonzero, so later replies are dropped while values
        // applied earlier remain.
        accumulator |= GetParameter(link, step.parameter, value);
        if (accumulator != 0) {
            continue;
        }
        if (step.field != nullptr) {
            settings.*step.field = value;
        } else {
            range = std::min(value, step.max);
        }
    }
    return accumulator;
}

} // namespace quorvane
