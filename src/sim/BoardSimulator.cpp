/*
 * Plays the board in real time on one worker thread. A received message is stamped with its
 * arrival time and queued; when its handling is due, the worker passes it to the board model and
 * queues the replies, altered by the current faults, until they have crossed the output wire.
 * Three running times, one for each wire and one for the board, fix this schedule however late the
 * worker wakes. One mutex guards all of this state, while the transmitter has its own and is
 * called with the first one released.
 */
#include "BoardSimulator.h"

#include "ReplyFaults.h"
#include "link/WireTime.h"

#include <algorithm>
#include <utility>

namespace quorvane::sim {

BoardSimulator::BoardSimulator(BoardConfig config)
    : config_(std::move(config)), board_(config_.identity), worker_([this] { run(); }) {}

BoardSimulator::~BoardSimulator() {
    {
        // The flag is set under the mutex so that the worker cannot miss it between testing it and
        // going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAdded_.notify_all();
    // Releases callers of waitIdle, since messages still queued will no longer be handled.
    idleReached_.notify_all();
    worker_.join();
}

void BoardSimulator::setTransmitter(Transmitter transmitter) {
    // Waits for a transmitter call in progress, so the old transmitter is no longer running once
    // this returns. For the same reason it must not be called from inside the transmitter.
    std::lock_guard lock(transmitterMutex_);
    transmitter_ = std::move(transmitter);
}

void BoardSimulator::receive(std::span<const std::uint8_t> message) {
    {
        std::lock_guard lock(mutex_);
        received_.emplace_back(message.begin(), message.end());
        // At 320 us per byte, two 5-byte messages received together on a free wire arrive after
        // 1600 us and 3200 us.
        const auto arrival = std::max(Clock::now(), inputWireFreeAt_) + wireTime(message.size());
        inputWireFreeAt_ = arrival;
        // The queue gets its own copy, so clearReceived does not disturb messages still waiting.
        inbox_.push_back({arrival, received_.back()});
    }
    workAdded_.notify_one();
}

void BoardSimulator::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    // Faults are read when a message is handled: they affect messages still in the inbox, but not
    // replies already in the outbox.
    faults_ = faults;
}

void BoardSimulator::setFirmwareVersionText(const std::string& fourCharacters) {
    std::lock_guard lock(mutex_);
    board_.setFirmwareVersionText(fourCharacters);
}

void BoardSimulator::inject(std::vector<std::uint8_t> message) {
    {
        std::lock_guard lock(mutex_);
        // Bypasses the board model and the faults, but still queues behind replies already
        // scheduled.
        scheduleOutput(Clock::now(), std::move(message));
    }
    workAdded_.notify_one();
}

std::vector<std::vector<std::uint8_t>> BoardSimulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void BoardSimulator::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

std::uint8_t BoardSimulator::parameter(std::size_t number) const {
    std::lock_guard lock(mutex_);
    return board_.parameter(number);
}

void BoardSimulator::setParameter(std::size_t number, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    board_.setParameter(number, value);
}

std::vector<std::uint8_t> BoardSimulator::sequence(int number) const {
    std::lock_guard lock(mutex_);
    return board_.sequence(number);
}

void BoardSimulator::setSequence(int number, std::vector<std::uint8_t> dump) {
    std::lock_guard lock(mutex_);
    board_.setSequence(number, std::move(dump));
}

bool BoardSimulator::inBootloader() const {
    std::lock_guard lock(mutex_);
    return board_.inBootloader();
}

void BoardSimulator::enterBootloader() {
    {
        std::lock_guard lock(mutex_);
        board_.enterBootloader();
    }
    // The flash write time of a queued firmware message may have changed.
    workAdded_.notify_one();
}

std::vector<std::vector<std::uint8_t>> BoardSimulator::firmwareMessages() const {
    std::lock_guard lock(mutex_);
    return board_.firmwareMessages();
}

void BoardSimulator::waitIdle() const {
    std::unique_lock lock(mutex_);
    idleReached_.wait(lock, [this] { return idle() || stopping_; });
}

void BoardSimulator::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        const auto nextOutput = outbox_.empty() ? Clock::time_point::max() : outbox_.front().due;
        const auto nextInput =
            inbox_.empty() ? Clock::time_point::max() : handledAt(inbox_.front());
        // When the worker wakes late and both are overdue, the earlier event goes first, and
        // output wins a tie. Each pass does one step and then looks again, because the queues may
        // change while the transmitter runs.
        if (nextOutput <= now && nextOutput <= nextInput) {
            transmitNext(lock);
        } else if (nextInput <= now) {
            handleNext();
        } else if (nextOutput == Clock::time_point::max() &&
                   nextInput == Clock::time_point::max()) {
            workAdded_.wait(lock);
        } else {
            // New work wakes this early, and the loop then recomputes both times.
            workAdded_.wait_until(lock, std::min(nextOutput, nextInput));
        }
    }
}

BoardSimulator::Clock::duration BoardSimulator::wireTime(std::size_t bytes) const {
    return config_.modelDinWireTime ? Clock::duration(DinWireTime(bytes)) : Clock::duration{};
}

// When the board has finished with the message at the head of its input: it starts once the
// message has arrived and the previous one is done.
BoardSimulator::Clock::time_point BoardSimulator::handledAt(const Incoming& message) const {
    auto busyFor = Clock::duration(config_.processingTime);
    if (board_.writesFlash(message.bytes)) {
        busyFor += config_.flashWriteTime;
    }
    // With 200 us of processing, a message arriving at 1600 us while the board is busy until 2000
    // us is done at 2200 us.
    return std::max(message.arrival, boardFreeAt_) + busyFor;
}

// Runs once the head message is done. The modelled schedule, not the moment this thread woke
// up, decides when the board is free and when the reply may leave.
void BoardSimulator::handleNext() {
    Incoming message = std::move(inbox_.front());
    boardFreeAt_ = handledAt(message);
    inbox_.pop_front();
    if (auto reply = board_.handle(message.bytes)) {
        for (auto& bytes : applyFaults(std::move(*reply), faults_, board_.midiChannelNibble())) {
            // The lateBy delay holds back the reply only; the board is free for its next message
            // at boardFreeAt_.
            scheduleOutput(boardFreeAt_ + faults_.lateBy, std::move(bytes));
        }
    }
    // A message without a reply may be the last work, with no transmission following to report
    // idleness.
    if (idle()) {
        idleReached_.notify_all();
    }
}

void BoardSimulator::transmitNext(std::unique_lock<std::mutex>& lock) {
    std::vector<std::uint8_t> bytes = std::move(outbox_.front().bytes);
    outbox_.pop_front();
    // Keeps idle() false while the message is in neither queue and the mutex is released.
    transmitting_ = true;
    // Lets the transmitter call back into methods such as receive, which take this mutex. The
    // caller gets the lock back held.
    lock.unlock();
    {
        std::lock_guard transmitting(transmitterMutex_);
        if (transmitter_) {
            transmitter_(bytes);
        }
    }
    lock.lock();
    transmitting_ = false;
    if (idle()) {
        idleReached_.notify_all();
    }
}

// The output wire carries one message at a time; a message is handed to the transmitter when
// its last byte has crossed it.
void BoardSimulator::scheduleOutput(Clock::time_point ready, std::vector<std::uint8_t> bytes) {
    // An 8-byte reply ready at 2200 us, with the wire busy until 3000 us, is due at 5560 us.
    const auto due = std::max(ready, outputWireFreeAt_) + wireTime(bytes.size());
    outputWireFreeAt_ = due;
    outbox_.push_back({due, std::move(bytes)});
}

bool BoardSimulator::idle() const {
    return inbox_.empty() && outbox_.empty() && !transmitting_;
}

} // namespace quorvane::sim
