#include "DroppingBackend.h"

#include <algorithm>

namespace quorvane::testing {

bool DroppingBackend::sendSysEx(std::span<const std::uint8_t> message) {
    if (prefix_ && message.size() >= prefix_->size() &&
        std::equal(prefix_->begin(), prefix_->end(), message.begin())) {
        return true;
    }
    return inner_.sendSysEx(message);
}

} // namespace quorvane::testing
