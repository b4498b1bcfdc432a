/*
 * Sets up a simulated board with known contents, translates a fault into simulator switches and
 * judges afterwards whether an operation left the board, the link and the editor in agreement. The
 * board has to be prepared before the operation runs, because the expected values for reads are
 * literals that repeat its starting contents; change one and the other must follow. Differences
 * are first gathered as text and only then reported as test failures, so a caller can also look at
 * them without failing a test.
 */
#include "BoardFaults.h"

#include "Findings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvane::reliability {

namespace {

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

} // namespace

void PrepareBoard(sim::BoardSimulator& board) {
    for (const auto& [number, value] : kBoardParameters) {
        board.setParameter(number, value);
    }
    // A full dump: the link adds a full dump's wire time to the reply wait of a dump request,
    // and only a full dump spends all of it on the wire, so that a late one misses the wait by
    // the whole of kLateBy.
    std::vector<std::uint8_t> dump{0xF0, 0x7D, 0x23, 0x23};
    // Four header bytes, kSequenceSize - 5 filler bytes and the end byte add up to exactly
    // kSequenceSize. The filler stays below 0x80, as SysEx data bytes must.
    dump.insert(dump.end(), kSequenceSize - 5, 0x21);
    dump.push_back(0xF7);
    board.setSequence(1, dump);
}

// Each result switches on a single fault and leaves the simulator's other switches at their
// defaults.
sim::Faults FaultsFor(Fault fault) {
    switch (fault) {
    case Fault::Silent:
        return {.silent = true};
    case Fault::Late:
        return {.lateBy = kLateBy};
    case Fault::WrongReply:
        return {.wrongReply = true};
    case Fault::NoAcknowledgement:
        return {.noAcknowledgement = true};
    case Fault::TruncatedReply:
        return {.truncatedReply = true};
    // Catches every value not named above, so a new kind of fault needs its own case or it will
    // run as unrelated traffic.
    default:
        return {.unrelatedTraffic = true};
    }
}

// An empty result means agreement. The state before the operation supplies what was to be written
// and what must survive; the state after it shows what was read.
Findings BoardDisagreements(Operation operation, const sim::BoardSimulator& board,
                            const MidiLink& link, const EditorState& before,
                            const EditorState& after) {
    Findings findings;
    const DeviceSettings& record = after.settings;
    switch (operation) {
    case Operation::Identify:
        ExpectSame(findings, link.DeviceIdentity(), std::string{"QUORVANE FW 1.41"}, "identity");
        ExpectSame(findings, link.FirmwareVersion(), std::uint16_t{0x141}, "firmware version");
        break;
    case Operation::ReadSettings: {
        // Starting from the old record makes the comparison cover fields that this read must leave
        // alone, such as the DAC routing.
        DeviceSettings expected = before.settings;
        expected.ClockStartMode = 0;
        expected.ArpEndNotes = 0;
        expected.ArpGateTime = 1;
        expected.SequenceTie = 1;
        // The board counts channels from 0 and the record from 1, so parameter 6 with value 2
        // becomes channel 3.
        expected.MidiChannel = 3;
        expected.MidiClockRate = 5;
        expected.MidiDelay = 33;
        expected.ArpDownMode = 0;
        expected.SequenceStopMode = 0;
        expected.NotePriority = 1;
        ExpectSame(findings, record, expected, "the record");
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
        // Runs parallel to the values above, so both lists must keep the same order. It jumps from
        // 10 to 17 because 11 to 16 belong to the DAC operations.
        const std::array<std::size_t, 10> numbers{2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            ExpectSame(findings, board.parameter(numbers[i]), written[i],
                       "parameter " + std::to_string(numbers[i]));
        }
        break;
    }
    case Operation::ReadDac:
        ExpectSame(findings, after.pitchbendRange, std::uint8_t{3}, "the pitch-bend range");
        // The order follows parameters 12 to 16 as the board was prepared.
        ExpectSame(findings,
                   std::array{record.PitchbendDac, record.ModWheelDac, record.VelocityDac,
                              record.Manual1Dac, record.Manual2Dac},
                   std::array<std::uint8_t, 5>{Dac2, Dac1, DacOff, Dac4, Dac3}, "the routing");
        break;
    case Operation::WriteDac: {
        // Taken from the state before the operation, so the board is compared with what was meant
        // to be sent.
        const DacAssignments& sent = before.assignmentsToWrite;
        ExpectSame(findings,
                   std::array{board.parameter(11), board.parameter(12), board.parameter(13),
                              board.parameter(14), board.parameter(15), board.parameter(16)},
                   std::array{sent.PitchbendRange, sent.PitchbendDac, sent.ModWheelDac,
                              sent.VelocityDac, sent.Manual1Dac, sent.Manual2Dac},
                   "parameters 11 to 16");
        break;
    }
    case Operation::GetSequence: {
        const auto dump = board.sequence(1);
        const SequenceSlot& slot = after.slots[kSequenceSlot];
        ExpectSame(findings, slot.length, static_cast<std::int32_t>(dump.size()),
                   "the slot's length");
        // Keeps the copy within the slot if the dump is longer. The copy is still compared with
        // the whole dump, so such a dump shows up as a difference.
        const std::size_t compared = std::min(dump.size(), kSequenceSize);
        ExpectSame(findings,
                   std::vector<std::uint8_t>(slot.data.begin(), slot.data.begin() + compared), dump,
                   "the slot");
        break;
    }
    case Operation::SetSequence: {
        const SequenceSlot& slot = before.slots[kSequenceSlot];
        std::vector<std::uint8_t> stored(slot.data.begin(), slot.data.begin() + slot.length);
        // The fourth byte names the slot. The board must hold the command for the slot written to,
        // whatever that byte was in the editor's copy.
        stored[3] = DumpCommand(kSequenceSlot);
        ExpectSame(findings, board.sequence(1), stored, "the board's sequence");
        break;
    }
    case Operation::UploadFirmware: {
        const auto received = board.firmwareMessages();
        ExpectSame(findings, received.size(), std::size_t{3}, "firmware messages received");
        // The bound avoids indexing messages that never arrived; a wrong number of them is already
        // reported by the count above.
        for (std::size_t i = 0; i < std::min<std::size_t>(received.size(), 3); ++i) {
            const auto& block = before.image.blocks[i].bytes;
            // The received length decides how much of the block is compared, leaving out the bytes
            // after it.
            ExpectSame(findings, received[i],
                       std::vector<std::uint8_t>(block.begin(), block.begin() + received[i].size()),
                       "firmware message " + std::to_string(i + 1));
        }
        break;
    }
    case Operation::LaunchBootloader:
        ExpectSame(findings, board.inBootloader(), true, "in the bootloader");
        break;
    case Operation::FactoryReset:
        // The board was prepared with 33 here, so 10 can only appear if the reset took effect.
        ExpectSame(findings, board.parameter(8), std::uint8_t{10},
                   "the MIDI delay back at its default");
        break;
    }
    return findings;
}

void ExpectBoardAgrees(Operation operation, const sim::BoardSimulator& board, const MidiLink& link,
                       const EditorState& before, const EditorState& after) {
    for (const std::string& finding : BoardDisagreements(operation, board, link, before, after)) {
        // Does not stop the test, so every disagreement is reported and not just the first.
        ADD_FAILURE() << finding;
    }
}

} // namespace quorvane::reliability
