#include "JackWatcher.h"

namespace quorvane::rtmidi {

bool JackSendBudget::reserve(std::size_t bytes, const JackWatcher& watcher,
                             std::chrono::milliseconds stallLimit) {
    if (bytes > kLargestMessage || !watcher.alive()) {
        return false;
    }
    if (watcher.cycles() >= lastWriteCycle_ + kDrainCycles) {
        queued_ = 0;
    }
    if (queued_ + bytes + kLengthPrefix <= kRingBytes) {
        return true;
    }
    if (!watcher.waitForCycle(lastWriteCycle_ + kDrainCycles, stallLimit)) {
        return false;
    }
    queued_ = 0;
    return true;
}

void JackSendBudget::commit(std::size_t bytes, const JackWatcher& watcher) {
    queued_ += bytes + kLengthPrefix;
    // Read after the write: the cycle that is in progress now may have run the output client
    // before the write, but the one after it starts later, and it has completed once the count
    // has grown by kDrainCycles.
    lastWriteCycle_ = watcher.cycles();
}

bool JackSendBudget::pending(const JackWatcher& watcher) const {
    return queued_ > 0 && watcher.alive() && watcher.cycles() < lastWriteCycle_ + kDrainCycles;
}

void JackSendBudget::reset() {
    queued_ = 0;
    lastWriteCycle_ = 0;
}

} // namespace quorvane::rtmidi
