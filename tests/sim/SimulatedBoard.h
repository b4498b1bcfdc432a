#pragma once

#include "BoardMessages.h"
#include "BoardSimulator.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::sim::test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Delivery {
    Clock::time_point at;
    std::thread::id thread;
    Bytes bytes;
};

// The editor's end of the cable: keeps every message the board sends, with when and on which
// thread it arrived.
class ReplyCollector {
public:
    BoardSimulator::Transmitter transmitter() {
        return [this](std::span<const std::uint8_t> message) {
            {
                std::lock_guard lock(mutex_);
                deliveries_.push_back({Clock::now(), std::this_thread::get_id(),
                                       Bytes(message.begin(), message.end())});
            }
            arrived_.notify_all();
        };
    }

    // Waits for `count` deliveries; the limit only keeps a broken simulator from hanging a test.
    bool waitFor(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return deliveries_.size() >= count; });
    }

    std::vector<Delivery> deliveries() const {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

    std::vector<Bytes> messages() const {
        std::vector<Bytes> result;
        for (const auto& delivery : deliveries()) {
            result.push_back(delivery.bytes);
        }
        return result;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        deliveries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Delivery> deliveries_;
};

// A board that answers at once, for tests of what it answers rather than when.
inline BoardConfig instantConfig() {
    BoardConfig config;
    config.modelDinWireTime = false;
    config.processingTime = std::chrono::microseconds(0);
    return config;
}

// A simulator wired to a collector; the collector outlives the simulator's thread.
struct SimulatedBoard {
    explicit SimulatedBoard(BoardConfig config = instantConfig()) : board(std::move(config)) {
        board.setTransmitter(replies.transmitter());
    }

    // Sends one message and returns everything the board sent in answer.
    std::vector<Bytes> exchange(const Bytes& message) {
        replies.clear();
        board.receive(message);
        board.waitIdle();
        return replies.messages();
    }

    ReplyCollector replies;
    BoardSimulator board;
};

// The board's whole answer when it is a single message.
inline std::vector<Bytes> only(Bytes reply) {
    return {std::move(reply)};
}

using quorvane::testing::acknowledgement;
using quorvane::testing::readRequest;
using quorvane::testing::writeRequest;

inline Bytes identityRequest() {
    return {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
}
inline Bytes command(std::uint8_t number) {
    return {0xF0, 0x7D, 0x23, number, 0xF7};
}
inline Bytes firmwareData(std::uint8_t block) {
    return {0xF0, 0x00, 0x21, 0x10, block, 0x55, 0x2A, 0x01, 0xF7};
}
inline Bytes identityReply(const std::string& characters) {
    Bytes reply{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x7D, 0x23};
    // Byte by byte: a range insert here trips GCC 12's array-bounds check at -O3.
    for (const char character : characters) {
        reply.push_back(static_cast<std::uint8_t>(character));
    }
    reply.push_back(0xF7);
    return reply;
}
// Sequence data as the editor holds it: the header with `commandByte`, the data, F7.
inline Bytes sequenceData(std::uint8_t commandByte, std::size_t dataLength, std::uint8_t seed) {
    Bytes message{0xF0, 0x7D, 0x23, commandByte};
    for (std::size_t i = 0; i < dataLength; ++i) {
        message.push_back(static_cast<std::uint8_t>((seed + i * 7) & 0x7F));
    }
    message.push_back(0xF7);
    return message;
}

} // namespace quorvane::sim::test
