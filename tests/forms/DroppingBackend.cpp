/*
 * Runs a chosen action, then swallows or forwards each SysEx message, by comparing its first bytes
 * with the stored prefixes.
 */
#include "DroppingBackend.h"

#include <algorithm>

namespace quorvane::testing {

namespace {

bool StartsWith(std::span<const std::uint8_t> message, const std::vector<std::uint8_t>& prefix) {
    return message.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), message.begin());
}

} // namespace

bool DroppingBackend::sendSysEx(std::span<const std::uint8_t> message) {
    if (action_ && StartsWith(message, actionPrefix_)) {
        action_();
    }
    if (prefix_ && StartsWith(message, *prefix_)) {
        // Reporting success makes the loss look like a silent board.
        return true;
    }
    return inner().sendSysEx(message);
}

} // namespace quorvane::testing
