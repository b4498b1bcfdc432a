#pragma once

#include "BoardModel.h"
#include "Faults.h"

#include <cstdint>
#include <vector>

namespace quorvane::sim {

// What leaves the board for one reply under the given faults, in sending order: nothing when
// silent, otherwise the reply (damaged as the faults say) with any stray traffic around it.
// `channelNibble` is the channel of the stray note.
std::vector<std::vector<std::uint8_t>> applyFaults(Reply reply, const Faults& faults,
                                                   std::uint8_t channelNibble);

} // namespace quorvane::sim
