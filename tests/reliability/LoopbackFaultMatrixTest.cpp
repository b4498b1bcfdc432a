// Every board operation against every fault that the simulated board shows in-process, and
// behind a through port that sends every request back: the message the handler shows, the time
// it takes, and what the operation changes in the editor and on the board.

#include "BoardFaults.h"
#include "BoardSimulator.h"
#include "FaultMatrix.h"
#include "FirstPorts.h"
#include "LoopbackBackend.h"
#include "MessagePrinter.h"
#include "ThroughPort.h"
#include "link/DeviceProtocol.h"

#include <gtest/gtest.h>
#include <optional>

namespace quorvane::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ThroughMode;

// Where the matrix puts the through port for the fault: only the through faults have one.
ThroughMode ThroughModeFor(Fault fault) {
    switch (fault) {
    case Fault::ThroughPort:
        return ThroughMode::ThroughPort;
    case Fault::ThroughMerge:
        return ThroughMode::ThroughMerge;
    default:
        return ThroughMode::Cable;
    }
}

bool IsThroughFault(Fault fault) {
    return ThroughModeFor(fault) != ThroughMode::Cable;
}

class LoopbackFaultMatrix : public ::testing::TestWithParam<Cell> {};

TEST_P(LoopbackFaultMatrix, FollowsTheRules) {
    const auto [operation, fault] = GetParam();
    sim::BoardSimulator board;
    PrepareBoard(board);
    // The board's own faults reach the editor as they always do, without a port in between.
    std::optional<testing::ThroughPort> through;
    if (IsThroughFault(fault)) {
        through.emplace(board);
    }
    LoopbackBackend backend(through ? static_cast<MidiPeer&>(*through) : board);
    EditorState editor;
    MidiLink link(backend, editor.settings.MidiChannel);
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    if (through && operation != Operation::Identify) {
        // The port echoes from the start, with the board behind it while the editor identifies
        // it, so the link learns there that its ports echo; a through port alone is a board
        // gone silent behind it.
        through->setMode(ThroughMode::ThroughMerge);
    }
    if (operation != Operation::Identify) {
        // The editor identifies the board when it opens the link; the firmware version decides
        // how many settings travel.
        ASSERT_EQ(RequestIdentity(link), 0);
        ASSERT_EQ(link.FirmwareVersion(), 0x141);
    }
    if (operation == Operation::UploadFirmware) {
        board.enterBootloader();
    }
    board.waitIdle();
    if (through) {
        through->setMode(ThroughModeFor(fault));
    } else {
        board.setFaults(FaultsFor(fault));
    }

    const EditorState before = editor;
    const auto start = Clock::now();
    const std::optional<Message> shown = Perform(operation, link, editor);
    const auto waited = Clock::now() - start;

    const bool succeeds = Succeeds(operation, fault);
    EXPECT_EQ(shown, ExpectedMessage(operation, fault));
    EXPECT_LE(waited, RulesWait(operation, link.timing(), before) + kHangMargin);
    ExpectUnchangedWhereRulesSay(operation, succeeds, before, editor);
    if (succeeds) {
        ExpectBoardAgrees(operation, board, link, before, editor);
    } else if (operation == Operation::Identify) {
        EXPECT_EQ(link.DeviceIdentity(), "");
        EXPECT_EQ(link.FirmwareVersion(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, LoopbackFaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kAllOperations),
                                            ::testing::ValuesIn(kBoardFaults)),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return CellName(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(BehindAThroughPort, LoopbackFaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kAllOperations),
                                            ::testing::ValuesIn(kThroughFaults)),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return CellName(info.param);
                         });

} // namespace
} // namespace quorvane::reliability
