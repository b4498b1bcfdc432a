/*
 * Runs requests against a simulated board that has been told to misbehave, and compares the
 * messages that come back. Each test builds its own board, sets the faults, then exchanges a
 * request or injects messages. The table covers faults whose replies can be written out in full;
 * the separate tests cover long replies, changed board state, clearing of faults and injected
 * messages. Faults apply to what the board sends, not to what it does with a request.
 */
#include "CaseNames.h"
#include "SimulatedBoard.h"

#include <gtest/gtest.h>

namespace quorvane::sim::test {
namespace {

// inBootloader selects the state in which the board answers firmware data. An empty replies list
// means that silence is expected.
struct FaultCase {
    const char* name;
    Faults faults;
    bool inBootloader;
    Bytes request;
    std::vector<Bytes> replies;

    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultyBoard : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyBoard, DamagesTheRepliesAsTold) {
    const auto& param = GetParam();
    SimulatedBoard sim;
    if (param.inBootloader) {
        // Entered before the faults are set, so the board is in its final state when the request
        // arrives.
        sim.board.enterBootloader();
    }
    sim.board.setFaults(param.faults);
    EXPECT_EQ(sim.exchange(param.request), param.replies);
}

// The reply of a fresh board to a read of parameter 8: the number 8, then the value 10 as 0x00
// 0x0A.
const Bytes kReadMidiDelayReply{0xF0, 0x7D, 0x23, 0x21, 8, 0x00, 0x0A, 0xF7};

// A wrong reply keeps its frame but is misplaced: a read of 8 is answered for 9, and the write
// acknowledgement has 8 and 0x41 swapped. Without acknowledgement, 0x4E stands where 0x41 would,
// and read replies are unaffected. Truncation keeps the first part and loses the closing 0xF7: the
// eight bytes of the read reply become four. Stray traffic puts three messages before the reply
// and three after it, and nothing at all when the request gets no reply, as with the note here.
INSTANTIATE_TEST_SUITE_P(
    EachFault, FaultyBoard,
    ::testing::Values(FaultCase{"WrongReplyNamesAnotherParameter",
                                {.wrongReply = true},
                                false,
                                readRequest(8),
                                {{0xF0, 0x7D, 0x23, 0x21, 9, 0x00, 0x0A, 0xF7}}},
                      FaultCase{"WrongReplyMovesWriteAcknowledgement",
                                {.wrongReply = true},
                                false,
                                writeRequest(8, 5),
                                {{0xF0, 0x7D, 0x23, 0x22, 0x41, 8, 0xF7}}},
                      FaultCase{"WrongReplyMovesCommandAcknowledgement",
                                {.wrongReply = true},
                                false,
                                command(9),
                                {{0xF0, 0x7D, 0x23, 9, 0x41, 0x00, 0xF7}}},
                      FaultCase{"WrongReplyMovesFirmwareAcknowledgement",
                                {.wrongReply = true},
                                true,
                                firmwareData(1),
                                {{0xF0, 0x00, 0x21, 0x10, 0x00, 0x41, 0xF7}}},
                      FaultCase{"NoAcknowledgementForWrite",
                                {.noAcknowledgement = true},
                                false,
                                writeRequest(8, 5),
                                {{0xF0, 0x7D, 0x23, 0x22, 8, 0x4E, 0xF7}}},
                      FaultCase{"NoAcknowledgementForFirmware",
                                {.noAcknowledgement = true},
                                true,
                                firmwareData(1),
                                {{0xF0, 0x00, 0x21, 0x10, 0x4E, 0xF7}}},
                      FaultCase{"NoAcknowledgementLeavesValuesAlone",
                                {.noAcknowledgement = true},
                                false,
                                readRequest(8),
                                {kReadMidiDelayReply}},
                      FaultCase{"TruncatedReadReply",
                                {.truncatedReply = true},
                                false,
                                readRequest(8),
                                {{0xF0, 0x7D, 0x23, 0x21}}},
                      FaultCase{"TruncatedAcknowledgement",
                                {.truncatedReply = true},
                                false,
                                command(4),
                                {{0xF0, 0x7D, 0x23}}},
                      FaultCase{"SilentRead", {.silent = true}, false, readRequest(8), {}},
                      FaultCase{"SilentFirmwareData", {.silent = true}, true, firmwareData(1), {}},
                      FaultCase{"StrayTrafficAroundReply",
                                {.unrelatedTraffic = true},
                                false,
                                readRequest(8),
                                {{0xF8},
                                 {0xFE},
                                 {0x90, 0x3C, 0x40},
                                 kReadMidiDelayReply,
                                 {0x80, 0x3C, 0x00},
                                 {0xF8},
                                 {0xFE}}},
                      FaultCase{"StrayTrafficOnlyWithAReply",
                                {.unrelatedTraffic = true},
                                false,
                                {0x90, 0x3C, 0x64},
                                {}}),
    testing::CaseName{});

TEST(FaultyBoard, WrongIdentityReplyLosesItsFrame) {
    SimulatedBoard sim;
    sim.board.setFaults({.wrongReply = true});
    const auto replies = sim.exchange(identityRequest());
    // Stops the test here if there is no reply, since the lines below index into it.
    ASSERT_EQ(replies.size(), 1u);
    // The damage is inside the message: byte 23 is no longer 0xF7, while the first and last bytes
    // still look like a complete SysEx.
    EXPECT_NE(replies[0][23], 0xF7);
    EXPECT_EQ(replies[0].front(), 0xF0);
    EXPECT_EQ(replies[0].back(), 0xF7);
}

TEST(FaultyBoard, WrongDumpNamesTheOtherSequence) {
    SimulatedBoard sim;
    sim.board.setFaults({.wrongReply = true});
    // Both directions are tried, and byte 3 of the reply names the sequence: a request for 0x23
    // comes back as 0x25 and the reverse.
    for (const auto& [request, answered] : {std::pair{0x23, 0x25}, std::pair{0x25, 0x23}}) {
        const auto replies = sim.exchange(command(static_cast<std::uint8_t>(request)));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0][3], answered);
    }
}

TEST(FaultyBoard, StrayNoteUsesTheBoardsChannel) {
    SimulatedBoard sim;
    // Parameter 6 counts channels from 0, so 15 ends up in the low half of the status bytes: 0x90
    // becomes 0x9F and 0x80 becomes 0x8F.
    sim.board.setParameter(6, 15);
    sim.board.setFaults({.unrelatedTraffic = true});
    const auto replies = sim.exchange(command(4));
    // Three stray messages, the reply at index 3, then three more, so the note on is at 2 and the
    // note off at 4.
    ASSERT_EQ(replies.size(), 7u);
    EXPECT_EQ(replies[2], (Bytes{0x9F, 0x3C, 0x40}));
    EXPECT_EQ(replies[4], (Bytes{0x8F, 0x3C, 0x00}));
}

TEST(FaultyBoard, SilentBoardStillActsOnWhatItHears) {
    SimulatedBoard sim;
    sim.board.setFaults({.silent = true});
    // Silence holds back the acknowledgement but not the write, so the new value must be read from
    // the board directly.
    EXPECT_TRUE(sim.exchange(writeRequest(8, 99)).empty());
    EXPECT_EQ(sim.board.parameter(8), 99);
}

TEST(FaultyBoard, AnswersNormallyOnceFaultsAreCleared) {
    SimulatedBoard sim;
    sim.board.setFaults({.wrongReply = true, .truncatedReply = true, .unrelatedTraffic = true});
    // Shows that the faults really took effect; otherwise the normal reply below would prove
    // nothing.
    ASSERT_NE(sim.exchange(readRequest(8)), only(kReadMidiDelayReply));

    // setFaults replaces the whole set, so an empty one clears all three faults.
    sim.board.setFaults({});
    EXPECT_EQ(sim.exchange(readRequest(8)), only(kReadMidiDelayReply));
}

TEST(FaultyBoard, InjectedMessagesGoOutUnchangedWhateverTheFaults) {
    SimulatedBoard sim;
    sim.board.setFaults({.silent = true, .truncatedReply = true});
    // The first is a well-formed read reply that truncation would shorten if it applied, and
    // silence would suppress both.
    const std::vector<Bytes> injected{{0xF0, 0x7D, 0x23, 0x21, 8, 0, 1, 0xF7}, {0xFE}};
    for (const auto& message : injected) {
        sim.board.inject(message);
    }
    // inject hands back no replies, so the board must finish sending before the collected messages
    // are compared.
    sim.board.waitIdle();
    EXPECT_EQ(sim.replies.messages(), injected);
}

} // namespace
} // namespace quorvane::sim::test
