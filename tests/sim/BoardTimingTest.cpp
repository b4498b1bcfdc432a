/*
 * Checks when replies arrive and on which thread. The timing tests note the time before the first
 * receive and compare it with the time the collector stamped on each delivery. They set lower
 * bounds, the sum of wire times and delays, so a slow machine cannot fail them by lateness short
 * of waitFor's limit. The thread tests cover idle waiting, destruction, a change of transmitter
 * and several senders at once.
 */
#include "SimulatedBoard.h"
#include "link/WireTime.h"

#include <atomic>
#include <gtest/gtest.h>

namespace quorvane::sim::test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

BoardConfig dinConfig(microseconds processing, microseconds flashWrite = microseconds(0)) {
    BoardConfig config;
    config.modelDinWireTime = true;
    config.processingTime = processing;
    config.flashWriteTime = flashWrite;
    return config;
}

TEST(BoardTiming, ReplyArrivesAfterBothWiresAndTheProcessing) {
    const auto processing = milliseconds(5);
    SimulatedBoard sim(dinConfig(processing));
    // Taken before receive, so the measured span cannot come out shorter than the real one.
    const auto sent = Clock::now();
    sim.board.receive(readRequest(8));
    ASSERT_TRUE(sim.replies.waitFor(1));
    EXPECT_GE(sim.replies.deliveries()[0].at - sent, DinWireTime(6) + processing + DinWireTime(8));
}

TEST(BoardTiming, FirmwareDataAddsTheFlashWriteTime) {
    const auto processing = milliseconds(1);
    const auto flashWrite = milliseconds(30);
    SimulatedBoard sim(dinConfig(processing, flashWrite));
    // Outside the bootloader firmware data draws no answer, and waitFor would time out.
    sim.board.enterBootloader();
    const Bytes block = firmwareData(1);
    const auto sent = Clock::now();
    sim.board.receive(block);
    ASSERT_TRUE(sim.replies.waitFor(1));
    EXPECT_GE(sim.replies.deliveries()[0].at - sent,
              DinWireTime(block.size()) + processing + flashWrite + DinWireTime(6));
}

TEST(BoardTiming, LateReplyIsHeldBack) {
    const auto processing = milliseconds(1);
    SimulatedBoard sim(dinConfig(processing));
    const Faults late{.lateBy = milliseconds(40)};
    sim.board.setFaults(late);
    const auto sent = Clock::now();
    sim.board.receive(command(4));
    ASSERT_TRUE(sim.replies.waitFor(1));
    EXPECT_GE(sim.replies.deliveries()[0].at - sent,
              DinWireTime(5) + processing + late.lateBy + DinWireTime(7));
}

TEST(BoardTiming, MessagesAreHandledOneAfterAnotherInOrder) {
    const auto processing = milliseconds(10);
    SimulatedBoard sim(dinConfig(processing));
    const auto sent = Clock::now();
    // Queued back to back, so the replies are due no earlier than 10, 20 and 30 ms plus the wire
    // times.
    for (std::uint8_t number : {2, 3, 4}) {
        sim.board.receive(readRequest(number));
    }
    ASSERT_TRUE(sim.replies.waitFor(3));
    const auto deliveries = sim.replies.deliveries();
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        EXPECT_EQ(std::size_t{deliveries[i].bytes[4]}, 2 + i);
        // The first request must cross the wire, then each waits for the one before it.
        EXPECT_GE(deliveries[i].at - sent,
                  DinWireTime(6) + processing * static_cast<int>(i + 1) + DinWireTime(8));
    }
}

TEST(BoardTiming, StrayTrafficOccupiesTheWireBeforeTheReply) {
    const auto processing = milliseconds(1);
    SimulatedBoard sim(dinConfig(processing));
    sim.board.setFaults({.unrelatedTraffic = true});
    const auto sent = Clock::now();
    sim.board.receive(command(4));
    ASSERT_TRUE(sim.replies.waitFor(7));
    // Each message waits for the ones before it to cross the board's output wire.
    auto earliest = DinWireTime(5) + processing;
    // The bound grows by each message's own length, stray ones included, so the last delivery is
    // held to the wire time of the whole traffic.
    for (const auto& delivery : sim.replies.deliveries()) {
        earliest += DinWireTime(delivery.bytes.size());
        EXPECT_GE(delivery.at - sent, earliest);
    }
}

TEST(BoardThreads, RepliesLeaveOnTheSimulatorsOwnThread) {
    SimulatedBoard sim;
    sim.board.receive(readRequest(8));
    sim.board.inject({0xFE});
    ASSERT_TRUE(sim.replies.waitFor(2));
    for (const auto& delivery : sim.replies.deliveries()) {
        EXPECT_NE(delivery.thread, std::this_thread::get_id());
    }
}

TEST(BoardThreads, WaitIdleReturnsOnlyOnceEveryReplyIsDelivered) {
    SimulatedBoard sim(dinConfig(milliseconds(20)));
    sim.board.receive(readRequest(8));
    sim.board.receive(writeRequest(9, 1));
    // No waitFor here: returning early would leave fewer than two messages in the collector.
    sim.board.waitIdle();
    EXPECT_EQ(sim.replies.messages().size(), 2u);
}

TEST(BoardThreads, DestructionDropsRepliesStillPending) {
    // Declared outside the block so that it outlives the board whose transmitter refers to it.
    std::atomic<int> transmitted{0};
    {
        // With an hour of processing the reply is still pending when the block ends, and the
        // destructor must not wait for it.
        BoardSimulator board(dinConfig(std::chrono::hours(1)));
        board.setTransmitter([&](std::span<const std::uint8_t>) { ++transmitted; });
        board.receive(readRequest(8));
    }
    EXPECT_EQ(transmitted, 0);
}

TEST(BoardThreads, NoReplyReachesATransmitterThatWasReplaced) {
    SimulatedBoard sim(dinConfig(milliseconds(1)));
    ReplyCollector later;
    sim.board.setTransmitter({});
    sim.board.receive(readRequest(8));
    // The first reply must be done with before later is connected, or it could be delivered there.
    sim.board.waitIdle();
    sim.board.setTransmitter(later.transmitter());
    sim.board.receive(readRequest(9));
    sim.board.waitIdle();
    // later is declared after sim and so destroyed first; its transmitter holds a pointer to it
    // and must be detached before that.
    sim.board.setTransmitter({});
    EXPECT_TRUE(sim.replies.messages().empty());
    ASSERT_EQ(later.messages().size(), 1u);
    EXPECT_EQ(later.messages()[0][4], 9);
}

TEST(BoardThreads, ManySendersAreAllAnswered) {
    SimulatedBoard sim;
    constexpr int kSenders = 4;
    constexpr int kRequestsEach = 50;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&sim, s] {
            for (int i = 0; i < kRequestsEach; ++i) {
                // Each sender keeps to its own parameter, 2 to 5, so its last write, 49, is the
                // value left at the end.
                const auto number = static_cast<std::uint8_t>(s + 2);
                sim.board.receive(writeRequest(number, static_cast<std::uint8_t>(i)));
                sim.board.receive(readRequest(number));
                // Reads and settings from several threads mix with the traffic on five of the
                // fifty rounds and must not disturb the counts.
                if (i % 10 == 0) {
                    sim.board.setFaults({});
                    (void)sim.board.parameter(number);
                    (void)sim.board.received();
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    sim.board.waitIdle();
    // 4 senders * 50 rounds * 2 messages = 400.
    EXPECT_EQ(sim.replies.messages().size(), std::size_t{2 * kSenders * kRequestsEach});
    EXPECT_EQ(sim.board.received().size(), std::size_t{2 * kSenders * kRequestsEach});
    for (int s = 0; s < kSenders; ++s) {
        EXPECT_EQ(sim.board.parameter(static_cast<std::size_t>(s + 2)), kRequestsEach - 1);
    }
}

} // namespace
} // namespace quorvane::sim::test
