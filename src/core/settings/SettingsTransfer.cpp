/*
 * Copies the main settings between a DeviceSettings and the board, one parameter exchange per
 * field. Both directions walk the same step table through StepsFor, which decides whether the note
 * priority takes part, and both carry on after a failed exchange. Reading masks the board's value
 * and adds the step's offset; writing subtracts the offset and applies no mask.
 */
#include "settings/SettingsTransfer.h"

#include "link/DeviceProtocol.h"

#include <array>
#include <span>

namespace quorvane {

namespace {

// One board parameter and its field. The board keeps each value under a mask; the MIDI channel
// travels as 0..15 and is held as 1..16.
struct TransferStep {
    std::uint8_t parameter;
    std::uint8_t DeviceSettings::*field;
    std::uint8_t mask;
    std::uint8_t offset;
};

constexpr std::array<TransferStep, 10> kSteps{{
    {2, &DeviceSettings::ClockStartMode, 0x01, 0},
    {3, &DeviceSettings::ArpEndNotes, 0x01, 0},
    {4, &DeviceSettings::ArpGateTime, 0x01, 0},
    {5, &DeviceSettings::SequenceTie, 0x01, 0},
    {6, &DeviceSettings::MidiChannel, 0x0F, 1},
    {7, &DeviceSettings::MidiClockRate, 0x0F, 0},
    {8, &DeviceSettings::MidiDelay, 0x7F, 0},
    {9, &DeviceSettings::ArpDownMode, 0x01, 0},
    {10, &DeviceSettings::SequenceStopMode, 0x01, 0},
    {17, &DeviceSettings::NotePriority, 0x03, 0},
}};

// The last step, the note priority, is known only to firmware 1.40 and later.
std::span<const TransferStep> StepsFor(const MidiLink& link, bool notePriority = true) {
    const std::size_t count = notePriority && link.FirmwareVersion() >= kNotePriorityFirmware
                                  ? kSteps.size()
                                  : kSteps.size() - 1;
    // Leaves out the last entry only, so the note priority must stay at the end of kSteps.
    return std::span(kSteps).first(count);
}

} // namespace

int ReadMainSettings(MidiLink& link, DeviceSettings& settings) {
    int accumulator = 0;
    for (const TransferStep& step : StepsFor(link)) {
        std::uint8_t value = 0;
        accumulator |= GetParameter(link, step.parameter, value);
        // Tests all results so far, not just this one: after one failure the remaining fields keep
        // their old values.
        if (accumulator == 0) {
            settings.*step.field = static_cast<std::uint8_t>((value & step.mask) + step.offset);
        }
    }
    return accumulator;
}

int WriteMainSettings(MidiLink& link, const DeviceSettings& settings, bool notePriority,
                      const MainSettingWritten& written) {
    int accumulator = 0;
    for (const TransferStep& step : StepsFor(link, notePriority)) {
        // A channel field of 16 goes out as 15, and reading 15 gives 15 + 1 = 16. A field of 0
        // would wrap to 255, so the channel must be at least 1 here.
        const auto value = static_cast<std::uint8_t>(settings.*step.field - step.offset);
        const int result = SetParameter(link, step.parameter, value);
        if (written) {
            written(step.field, result);
        }
        accumulator |= result;
    }
    return accumulator;
}

} // namespace quorvane
