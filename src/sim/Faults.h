#pragma once

#include <chrono>

namespace quorvane::sim {

// Misbehaviour the simulated board can be told to show. Each fault applies to every reply
// until it is switched off again.
struct Faults {
    bool silent = false;                 // answer nothing
    std::chrono::milliseconds lateBy{0}; // hold every reply back this long
    bool wrongReply = false;             // corrupt the bytes a reply is judged by
    bool noAcknowledgement = false;      // send acknowledgements without the 0x41
    bool truncatedReply = false;         // cut every reply short (no closing F7)
    bool unrelatedTraffic = false;       // clock, active sensing and a note around each reply
};

} // namespace quorvane::sim
