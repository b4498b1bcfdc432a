/*
 * Puts echoes and the board's replies into one queue that a single worker thread empties, so both
 * reach the transmitter in the order they were queued. receive() and the board's own transmitter
 * both end in send(), and run() takes the messages out again.
 */
#include "ThroughPort.h"

namespace quorvane::testing {

ThroughPort::ThroughPort(MidiPeer& board) : board_(board), worker_([this] { run(); }) {
    board_.setTransmitter([this](std::span<const std::uint8_t> message) { send(message); });
}

ThroughPort::~ThroughPort() {
    board_.setTransmitter({});
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    worker_.join();
}

void ThroughPort::setMode(ThroughMode mode) {
    const std::lock_guard lock(mutex_);
    mode_ = mode;
}

void ThroughPort::receive(std::span<const std::uint8_t> message) {
    ThroughMode mode = ThroughMode::Cable;
    {
        const std::lock_guard lock(mutex_);
        mode = mode_;
    }
    // The echo is queued before the board can answer, as the port passes it on at once.
    if (mode != ThroughMode::Cable) {
        send(message);
    }
    if (mode != ThroughMode::ThroughPort) {
        board_.receive(message);
    }
}

void ThroughPort::setTransmitter(Transmitter transmitter) {
    // Waits for a transmitter call in progress to end; a transmitter that called this itself would
    // deadlock.
    const std::lock_guard lock(transmitterMutex_);
    transmitter_ = std::move(transmitter);
}

void ThroughPort::send(std::span<const std::uint8_t> message) {
    {
        const std::lock_guard lock(mutex_);
        outgoing_.emplace_back(message.begin(), message.end());
    }
    queued_.notify_all();
}

void ThroughPort::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !outgoing_.empty(); });
        // Stopping wins over a filled queue: messages still waiting at destruction are dropped.
        if (stopping_) {
            return;
        }
        const std::vector<std::uint8_t> message = std::move(outgoing_.front());
        outgoing_.pop_front();
        // Let go before the call, so that the transmitter may lead back to receive() or send()
        // without a deadlock.
        lock.unlock();
        {
            const std::lock_guard transmitting(transmitterMutex_);
            if (transmitter_) {
                transmitter_(message);
            }
        }
        lock.lock();
    }
}

} // namespace quorvane::testing
