#pragma once

#include "Messages.h"
#include "link/MidiLink.h"
#include "settings/DacSources.h"
#include "settings/DeviceSettings.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

// The first DAC, in the order DAC1 to DAC4, that two or more sources would drive, as the
// warning to show; nullopt when every DAC has at most one source.
std::optional<Message> FindDacConflict(const DacAssignments& assignments);

// Sets the five DAC fields of `settings` and writes them and the range to the board, in the
// board's order (pitch bend, range, modulation wheel, velocity, manual 1, manual 2). Every write
// is made and every field set whatever the earlier results. Returns the OR of all results:
// 0 when the board acknowledged every value; `written`, when given, hears of each.
using DacValueWritten = std::function<void(const DacValue& value, int result)>;
int WriteDacAssignments(MidiLink& link, DeviceSettings& settings, const DacAssignments& assignments,
                        const DacValueWritten& written = {});

// Reads the five DAC fields and the range from the board in the same order. Every request is
// made; values are applied only up to the first failure: DAC values into `settings` as the
// board gave them, the range into `range`, brought into 0..5. Returns the OR of all results.
int ReadDacAssignments(MidiLink& link, DeviceSettings& settings, std::uint8_t& range);

} // namespace quorvane
