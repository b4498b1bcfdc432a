/*
 * Runs each board operation the way the editor does and states what must come of it under each
 * fault. A test keeps a copy of an EditorState, lets Perform work on the original over an open
 * link, and then holds the outcome against three predictions: the message from ExpectedMessage,
 * the time from RulesWait and the state from ChangesAgainstRules. Succeeds decides between the
 * success and failure branches of those predictions, so a new operation or fault has to be settled
 * there as well as in the switches. The functions share no state beyond the EditorState and link
 * passed in.
 */
#include "BoardOperations.h"

#include "Findings.h"
#include "NoProgress.h"
#include "firmware/FirmwareMessages.h"
#include "firmware/ServiceCommands.h"
#include "link/DeviceProtocol.h"
#include "link/LinkMessages.h"
#include "sequences/SequenceMessages.h"
#include "sequences/SequenceTransfer.h"
#include "settings/SettingsTransfer.h"
#include "settings/TransferMessages.h"

#include <algorithm>

namespace quorvane::reliability {

namespace {

using testing::NoProgress;

// Longest request and reply of one exchange of the operation, and how many exchanges it makes.
struct Exchanges {
    // An upper bound: an operation that gives up early makes fewer.
    int count;
    // Both lengths are in bytes, since RulesWait multiplies their sum by the link's time per byte.
    std::size_t longestRequest;
    std::size_t longestReply;
};

constexpr std::size_t kParameterExchange = 8;
constexpr std::size_t kCommandExchange = 7;

// Two operations depend on what the editor holds: a sequence write on the slot's length, an upload
// on the image's block count. Pass the state as it was before the operation, because a sequence
// read may replace the slot.
Exchanges ExchangesOf(Operation operation, const EditorState& editor) {
    switch (operation) {
    case Operation::Identify:
        return {1, 6, 24};
    case Operation::ReadSettings:
    case Operation::WriteSettings:
        return {10, kParameterExchange, kParameterExchange};
    case Operation::ReadDac:
    case Operation::WriteDac:
        return {6, kParameterExchange, kParameterExchange};
    case Operation::GetSequence:
        return {1, 5, kSequenceSize};
    case Operation::SetSequence:
        // With the slot that EditorState sets up this is 45 bytes, so request and reply together
        // take 52 byte times.
        return {1, static_cast<std::size_t>(editor.slots[kSequenceSlot].length), kCommandExchange};
    case Operation::UploadFirmware:
        return {editor.image.BlockCount(), kFirmwareBlockSize, kCommandExchange};
    case Operation::LaunchBootloader:
    case Operation::FactoryReset:
        return {2, 5, kCommandExchange};
    }
    // Reached only by a value outside the enumeration; the zeros then give a wait of 0 ms. Without
    // a default label, compilers can warn when an operation is added but not handled.
    return {};
}

// Copies through the member pointers in kDacSources, so fields of the record that the table does
// not list keep their values.
void SetDacFields(DeviceSettings& settings, const DacAssignments& assignments) {
    for (const DacValue& source : kDacSources) {
        settings.*source.field = assignments.*source.assignment;
    }
}

} // namespace

// The text becomes part of a GoogleTest parameter name through CellName, so it must be unique and
// hold only letters, digits and underscores.
std::string Name(Operation operation) {
    switch (operation) {
    case Operation::Identify:
        return "Identify";
    case Operation::ReadSettings:
        return "ReadSettings";
    case Operation::WriteSettings:
        return "WriteSettings";
    case Operation::ReadDac:
        return "ReadDac";
    case Operation::WriteDac:
        return "WriteDac";
    case Operation::GetSequence:
        return "GetSequence";
    case Operation::SetSequence:
        return "SetSequence";
    case Operation::UploadFirmware:
        return "UploadFirmware";
    case Operation::LaunchBootloader:
        return "LaunchBootloader";
    case Operation::FactoryReset:
        return "FactoryReset";
    }
    return "?";
}

std::string Name(Fault fault) {
    switch (fault) {
    case Fault::Silent:
        return "Silent";
    case Fault::Late:
        return "Late" + std::to_string(kLateBy.count()) + "ms";
    case Fault::WrongReply:
        return "WrongReply";
    case Fault::NoAcknowledgement:
        return "NoAcknowledgement";
    case Fault::TruncatedReply:
        return "TruncatedReply";
    case Fault::UnrelatedTraffic:
        return "UnrelatedTraffic";
    case Fault::PortVanishes:
        return "PortVanishes";
    case Fault::ServerKilled:
        return "ServerKilled";
    case Fault::ThroughPort:
        return "ThroughPort";
    case Fault::ThroughMerge:
        return "ThroughMerge";
    }
    return "?";
}

// The four-iterator form of std::equal also compares the number of blocks, so an image that merely
// starts like the other is different.
bool SameImage(const FirmwareImage& a, const FirmwareImage& b) {
    return std::equal(
        a.blocks.begin(), a.blocks.end(), b.blocks.begin(), b.blocks.end(),
        [](const FirmwareBlock& x, const FirmwareBlock& y) { return x.bytes == y.bytes; });
}

// Each filled block is one SysEx message of 65 bytes: 4 of header, 60 of filler and the closing
// 0xF7. Index and filler vary by block, so swapped blocks show: block 1 is F0 00 21 01, sixty
// times 11, F7.
FirmwareImage SampleImage() {
    FirmwareImage image;
    // One more than the loop fills; the last block stays as resize creates it.
    image.blocks.resize(4);
    for (std::size_t i = 0; i < 3; ++i) {
        auto& bytes = image.blocks[i].bytes;
        const std::array<std::uint8_t, 4> header{0xF0, 0x00, 0x21, static_cast<std::uint8_t>(i)};
        std::copy(header.begin(), header.end(), bytes.begin());
        std::fill_n(bytes.begin() + 4, 60, static_cast<std::uint8_t>(0x10 + i));
        bytes[64] = 0xF7;
    }
    return image;
}

EditorState::EditorState()
    : settings{.MidiChannel = 9,
               .MidiDelay = 77,
               .ArpGateTime = 0,
               .ArpEndNotes = 1,
               .ArpDownMode = 1,
               .SequenceTie = 0,
               .SequenceStopMode = 1,
               .ClockStartMode = 1,
               .MidiClockRate = 11,
               .NotePriority = 2,
               .PitchbendDac = Dac4,
               .ModWheelDac = DacOff,
               .VelocityDac = Dac1,
               .Manual1Dac = DacOff,
               .Manual2Dac = Dac2},
      pitchbendRange(4), image(SampleImage()) {
    // Kept apart from the record: WriteDac sends these, and ChangesAgainstRules expects them in
    // the record afterwards.
    assignmentsToWrite = {Dac2, Dac3, Dac4, DacOff, Dac1, 5};
    for (SequenceSlot& slot : slots.slots) {
        const std::array<std::uint8_t, 4> header{0xF0, 0x7D, 0x23, 0x24};
        std::copy(header.begin(), header.end(), slot.data.begin());
        std::fill_n(slot.data.begin() + 4, 40, std::uint8_t{0x33});
        slot.data[44] = 0xF7;
        slot.length = 45;
    }
    // Makes the slots differ in one byte, 0x26 against 0x24, so that taking one slot for the other
    // is noticed.
    slots[SlotNumber::Two].data[3] = 0x26;
}

// Changes `editor` in place and does not prepare the board: the caller opens the link and, where
// the operation needs it, identifies the board or launches the bootloader first.
std::optional<Message> Perform(Operation operation, MidiLink& link, EditorState& editor) {
    switch (operation) {
    case Operation::Identify:
        if (RequestIdentity(link) != 0) {
            return BoardNotFoundMessage();
        }
        return std::nullopt;
    case Operation::ReadSettings:
        return ReadOutcome(ReadMainSettings(link, editor.settings));
    case Operation::WriteSettings:
        return WriteOutcome(WriteMainSettings(link, editor.settings));
    case Operation::ReadDac:
        return ReadOutcome(ReadDacAssignments(link, editor.settings, editor.pitchbendRange));
    case Operation::WriteDac:
        return WriteOutcome(WriteDacAssignments(link, editor.settings, editor.assignmentsToWrite));
    case Operation::GetSequence:
        return SequenceReadOutcome(kSequenceSlot,
                                   GetSequence(editor.slots, kSequenceSlot, link) == 0);
    case Operation::SetSequence:
        return SequenceWriteOutcome(kSequenceSlot,
                                    SetSequence(editor.slots, kSequenceSlot, link) == 0);
    case Operation::UploadFirmware: {
        NoProgress progress;
        return UploadOutcome(UploadFirmware(editor.image, link, progress));
    }
    case Operation::LaunchBootloader:
        return LaunchBootloader(link);
    case Operation::FactoryReset:
        return FactoryReset(link);
    }
    return std::nullopt;
}

bool Succeeds(Operation operation, Fault fault) {
    switch (fault) {
    case Fault::UnrelatedTraffic:
    case Fault::ThroughMerge:
        return true;
    case Fault::NoAcknowledgement:
        // Only acknowledgements lose their mark; values, dumps and the identity get through.
        return operation == Operation::Identify || operation == Operation::ReadSettings ||
               operation == Operation::ReadDac || operation == Operation::GetSequence;
    case Fault::Late:
        // The first exchange gets no reply in time, and each operation fails on a failed
        // exchange. The late replies that land in the waits of later exchanges cannot undo
        // that: a read takes one for another parameter's value and fails as well, and an
        // acknowledgement taken for the wrong write leaves the earlier failure standing.
        return false;
    // WrongReply lands here for Identify too: no identity is gained, although ExpectedMessage has
    // the handler show nothing.
    default:
        return false;
    }
}

std::optional<Message> ExpectedMessage(Operation operation, Fault fault) {
    const bool ok = Succeeds(operation, fault);
    switch (operation) {
    case Operation::Identify:
        // A reply that is no identity still counts as an answer: the link stays open, without
        // an identity.
        if (ok || fault == Fault::WrongReply) {
            return std::nullopt;
        }
        return BoardNotFoundMessage();
    case Operation::ReadSettings:
    case Operation::ReadDac:
        // The 1 stands for every failing result, so the message must not depend on which nonzero
        // value the read returned.
        return ReadOutcome(ok ? 0 : 1);
    case Operation::WriteSettings:
    case Operation::WriteDac:
        return WriteOutcome(ok ? 0 : 1);
    case Operation::GetSequence:
        return SequenceReadOutcome(kSequenceSlot, ok);
    case Operation::SetSequence:
        return SequenceWriteOutcome(kSequenceSlot, ok);
    case Operation::UploadFirmware:
        if (ok) {
            return UploadOutcome(UploadDone);
        }
        // A reply came, but without the bootloader's acknowledgement where it is judged.
        return UploadOutcome(fault == Fault::WrongReply || fault == Fault::NoAcknowledgement
                                 ? UploadNotAcknowledged
                                 : UploadExchangeFailed);
    case Operation::LaunchBootloader:
    case Operation::FactoryReset:
        if (ok) {
            return std::nullopt;
        }
        // Spelled out here, so both service commands must show exactly this text.
        return Message{"Quorvane did not acknowledge command .", "Error!"};
    }
    return std::nullopt;
}

std::chrono::milliseconds RulesWait(Operation operation, const LinkTiming& timing,
                                    const EditorState& editor) {
    const Exchanges exchanges = ExchangesOf(operation, editor);
    const auto replyWait = operation == Operation::Identify ? timing.identityWait
                                                            : timing.afterSend + timing.replyGrace;
    // Ten parameter exchanges with a 110 ms wait and 320 µs per byte give 10 × (110 + 16 × 0.32) =
    // 1151.2 ms, returned as 1152. The cast keeps the unsigned size type out of the duration
    // arithmetic.
    const auto perExchange =
        replyWait +
        timing.byteTime * static_cast<long long>(exchanges.longestRequest + exchanges.longestReply);
    // Rounds up once, after multiplying, so the limit is never shorter than the rules allow and
    // rounding does not add up over the exchanges.
    return std::chrono::ceil<std::chrono::milliseconds>(perExchange * exchanges.count);
}

int ExchangeCount(Operation operation, const EditorState& editor) {
    return ExchangesOf(operation, editor).count;
}

// Collects every breach instead of stopping at the first. `before` must be a copy taken before
// Perform ran.
Findings ChangesAgainstRules(Operation operation, bool succeeded, const EditorState& before,
                             const EditorState& after) {
    Findings findings;
    if (!SameImage(after.image, before.image)) {
        findings.push_back("the firmware image changed");
    }
    ExpectSame(findings, after.slots[SlotNumber::Two], before.slots[SlotNumber::Two],
               "the other slot changed");
    // Only a successful fetch may replace this slot; sending it must leave it as it was.
    if (operation != Operation::GetSequence || !succeeded) {
        ExpectSame(findings, after.slots[kSequenceSlot], before.slots[kSequenceSlot],
                   "the slot changed");
    }
    DeviceSettings expected = before.settings;
    if (operation == Operation::WriteDac) {
        // The write takes the new routing into the record whatever the board answers.
        SetDacFields(expected, before.assignmentsToWrite);
    }
    const bool readsRecord =
        operation == Operation::ReadSettings || operation == Operation::ReadDac;
    // After a successful read the record is not compared here, as its new values come from the
    // board.
    if (!readsRecord || !succeeded) {
        ExpectSame(findings, after.settings, expected, "the record changed");
    }
    // WriteDac is held to this too: unlike the routing, the range must stay as it was.
    if (operation != Operation::ReadDac || !succeeded) {
        ExpectSame(findings, after.pitchbendRange, before.pitchbendRange,
                   "the pitch-bend range changed");
    }
    return findings;
}

void ExpectUnchangedWhereRulesSay(Operation operation, bool succeeded, const EditorState& before,
                                  const EditorState& after) {
    // ADD_FAILURE does not end the test, so all findings of a run are reported together.
    for (const std::string& finding : ChangesAgainstRules(operation, succeeded, before, after)) {
        ADD_FAILURE() << finding;
    }
}

} // namespace quorvane::reliability
