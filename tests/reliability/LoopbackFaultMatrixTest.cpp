// Every board operation against every fault that the simulated board shows in-process: the
// message the handler shows, the time it takes, and what the operation changes in the editor and
// on the board.

#include "BoardSimulator.h"
#include "FaultMatrix.h"
#include "LoopbackBackend.h"
#include "MessagePrinter.h"
#include "link/DeviceProtocol.h"

#include <gtest/gtest.h>

namespace quorvane::reliability {
namespace {

using Clock = std::chrono::steady_clock;

// What the board holds before the operation: values that differ from the editor's.
constexpr std::array<std::pair<std::size_t, std::uint8_t>, 16> kBoardParameters{{
    {2, 0},
    {3, 0},
    {4, 1},
    {5, 1},
    {6, 2},
    {7, 5},
    {8, 33},
    {9, 0},
    {10, 0},
    {17, 1},
    {11, 3},
    {12, Dac2},
    {13, Dac1},
    {14, DacOff},
    {15, Dac4},
    {16, Dac3},
}};

void PrepareBoard(sim::BoardSimulator& board) {
    for (const auto& [number, value] : kBoardParameters) {
        board.setParameter(number, value);
    }
    // A full dump: its wire time is what the link adds to the reply wait of a dump request, so
    // a reply late by 150 ms no longer fits.
    std::vector<std::uint8_t> dump{0xF0, 0x7D, 0x23, 0x23};
    dump.insert(dump.end(), kSequenceSize - 5, 0x21);
    dump.push_back(0xF7);
    board.setSequence(1, dump);
}

sim::Faults FaultsFor(Fault fault) {
    sim::Faults faults;
    switch (fault) {
    case Fault::Silent:
        faults.silent = true;
        break;
    case Fault::Late:
        faults.lateBy = std::chrono::milliseconds{150};
        break;
    case Fault::WrongReply:
        faults.wrongReply = true;
        break;
    case Fault::NoAcknowledgement:
        faults.noAcknowledgement = true;
        break;
    case Fault::TruncatedReply:
        faults.truncatedReply = true;
        break;
    default:
        faults.unrelatedTraffic = true;
        break;
    }
    return faults;
}

// After a successful operation: the editor holds what the board holds, or the other way round.
void ExpectBoardAgrees(Operation operation, const sim::BoardSimulator& board, const MidiLink& link,
                       const EditorState& before, const EditorState& after) {
    const DeviceSettings& record = after.settings;
    switch (operation) {
    case Operation::Identify:
        EXPECT_EQ(link.DeviceIdentity(), "QUORVANE FW 1.41");
        EXPECT_EQ(link.FirmwareVersion(), 0x141);
        break;
    case Operation::ReadSettings: {
        DeviceSettings expected = before.settings;
        expected.ClockStartMode = 0;
        expected.ArpEndNotes = 0;
        expected.ArpGateTime = 1;
        expected.SequenceTie = 1;
        expected.MidiChannel = 3;
        expected.MidiClockRate = 5;
        expected.MidiDelay = 33;
        expected.ArpDownMode = 0;
        expected.SequenceStopMode = 0;
        expected.NotePriority = 1;
        EXPECT_EQ(record, expected);
        break;
    }
    case Operation::WriteSettings: {
        const std::array<std::uint8_t, 10> written{
            record.ClockStartMode,
            record.ArpEndNotes,
            record.ArpGateTime,
            record.SequenceTie,
            static_cast<std::uint8_t>(record.MidiChannel - 1),
            record.MidiClockRate,
            record.MidiDelay,
            record.ArpDownMode,
            record.SequenceStopMode,
            record.NotePriority};
        const std::array<std::size_t, 10> numbers{2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(board.parameter(numbers[i]), written[i]) << "parameter " << numbers[i];
        }
        break;
    }
    case Operation::ReadDac:
        EXPECT_EQ(after.pitchbendRange, 3);
        EXPECT_EQ((std::array{record.PitchbendDac, record.ModWheelDac, record.VelocityDac,
                              record.Manual1Dac, record.Manual2Dac}),
                  (std::array<std::uint8_t, 5>{Dac2, Dac1, DacOff, Dac4, Dac3}));
        break;
    case Operation::WriteDac: {
        const DacAssignments& sent = before.assignmentsToWrite;
        EXPECT_EQ((std::array{board.parameter(11), board.parameter(12), board.parameter(13),
                              board.parameter(14), board.parameter(15), board.parameter(16)}),
                  (std::array{sent.PitchbendRange, sent.PitchbendDac, sent.ModWheelDac,
                              sent.VelocityDac, sent.Manual1Dac, sent.Manual2Dac}));
        break;
    }
    case Operation::GetSequence: {
        const auto dump = board.sequence(1);
        const SequenceSlot& slot = after.slots[kSequenceSlot];
        EXPECT_EQ(slot.length, static_cast<std::int32_t>(dump.size()));
        EXPECT_TRUE(std::equal(dump.begin(), dump.end(), slot.data.begin()));
        break;
    }
    case Operation::SetSequence: {
        const SequenceSlot& slot = before.slots[kSequenceSlot];
        std::vector<std::uint8_t> stored(slot.data.begin(), slot.data.begin() + slot.length);
        stored[3] = DumpCommand(kSequenceSlot);
        EXPECT_EQ(board.sequence(1), stored);
        break;
    }
    case Operation::UploadFirmware: {
        const auto received = board.firmwareMessages();
        ASSERT_EQ(received.size(), 3u);
        for (std::size_t i = 0; i < received.size(); ++i) {
            const auto& block = before.image.blocks[i].bytes;
            EXPECT_TRUE(std::equal(received[i].begin(), received[i].end(), block.begin()));
        }
        break;
    }
    case Operation::LaunchBootloader:
        EXPECT_TRUE(board.inBootloader());
        break;
    case Operation::FactoryReset:
        EXPECT_EQ(board.parameter(8), 10) << "the MIDI delay is back at its default";
        break;
    }
}

class LoopbackFaultMatrix : public testing::TestWithParam<Cell> {};

TEST_P(LoopbackFaultMatrix, FollowsTheRules) {
    const auto [operation, fault] = GetParam();
    sim::BoardSimulator board;
    PrepareBoard(board);
    LoopbackBackend backend(board);
    EditorState editor;
    MidiLink link(backend, editor.settings);
    link.EnumerateMidiPorts();
    link.SelectedInputPort = 0;
    link.SelectedOutputPort = 0;
    ASSERT_EQ(link.OpenMidi(), 0);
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
    board.setFaults(FaultsFor(fault));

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

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, LoopbackFaultMatrix,
    testing::Combine(testing::ValuesIn(kAllOperations),
                     testing::Values(Fault::Silent, Fault::Late, Fault::WrongReply,
                                     Fault::NoAcknowledgement, Fault::TruncatedReply,
                                     Fault::UnrelatedTraffic)),
    [](const testing::TestParamInfo<Cell>& info) { return CellName(info.param); });

} // namespace
} // namespace quorvane::reliability
