#pragma once

#include "Messages.h"
#include "link/MidiLink.h"

#include <optional>

namespace quorvane {

// Asks the running firmware to start its bootloader, or to go back to its factory settings:
// the command (8 or 9), then the reset command 4. Stops at the first command the board does
// not acknowledge. nullopt when both were acknowledged, otherwise the error to show.
std::optional<Message> LaunchBootloader(MidiLink& link);
std::optional<Message> FactoryReset(MidiLink& link);

} // namespace quorvane
