#pragma once

#include "Messages.h"
#include "sequences/SequenceSlot.h"

#include <string>

namespace quorvane {

// The outcomes of moving a slot's sequence between the editor (or the tool) and the board.
inline Message SequenceReadOutcome(SlotNumber slot, bool succeeded) {
    const std::string name = "Sequence " + std::to_string(static_cast<int>(slot));
    if (!succeeded) {
        return {"Failure reading " + name + ".", "Error!"};
    }
    return {name + " read successfully to local buffer.", "Done!"};
}

inline Message SequenceWriteOutcome(SlotNumber slot, bool succeeded) {
    const std::string name = "Sequence " + std::to_string(static_cast<int>(slot));
    if (!succeeded) {
        return {"Failure writing " + name + ".", "Error!"};
    }
    return {name + " written OK.", "Done!"};
}

} // namespace quorvane
