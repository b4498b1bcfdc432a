#pragma once

#include "BoardOperations.h"

#include <chrono>
#include <string>
#include <tuple>

namespace quorvane::reliability {

using Cell = std::tuple<Operation, Fault>;

// "ReadSettings_Silent": the cell's name in the test list.
inline std::string CellName(const Cell& cell) {
    return Name(std::get<0>(cell)) + "_" + Name(std::get<1>(cell));
}

// What an operation may wait beyond its rules before it counts as hung: scheduling, and on
// JACK the bounded waits of a dying server. Generous on purpose.
inline constexpr std::chrono::milliseconds kHangMargin{2000};

} // namespace quorvane::reliability
