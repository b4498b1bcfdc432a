#pragma once

#include "Messages.h"

namespace quorvane {

// The summaries that close a read or a write of several board parameters (the main settings,
// the DAC assignments), given the OR of the exchanges' results.
inline Message ReadOutcome(int accumulator) {
    if (accumulator != 0) {
        return {"One or more values not read.", "Error!"};
    }
    return {"All values successfully received.", "Data Read OK!"};
}

inline Message WriteOutcome(int accumulator) {
    if (accumulator != 0) {
        return {"One or more values not written.", "Error!"};
    }
    return {"All values successfully written.", "Data Send OK!"};
}

} // namespace quorvane
