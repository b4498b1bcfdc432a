#pragma once

#include "Messages.h"
#include "firmware/FirmwareImage.h"
#include "link/MidiLink.h"
#include "sequences/SequenceSlot.h"
#include "settings/DacAssignments.h"
#include "settings/DeviceSettings.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::reliability {

// Every operation of the editor that talks to the board, as its handler calls the core.
enum class Operation {
    Identify,
    ReadSettings,
    WriteSettings,
    ReadDac,
    WriteDac,
    GetSequence,
    SetSequence,
    UploadFirmware,
    LaunchBootloader,
    FactoryReset,
};

inline constexpr Operation kAllOperations[] = {
    Operation::Identify,     Operation::ReadSettings,   Operation::WriteSettings,
    Operation::ReadDac,      Operation::WriteDac,       Operation::GetSequence,
    Operation::SetSequence,  Operation::UploadFirmware, Operation::LaunchBootloader,
    Operation::FactoryReset,
};

// How the board misbehaves during the operation.
enum class Fault {
    Silent,
    Late,
    WrongReply,
    NoAcknowledgement,
    TruncatedReply,
    UnrelatedTraffic,
    PortVanishes,
    ServerKilled,
    // The editor's ports are a through port: every request comes straight back, and no board
    // answers.
    ThroughPort,
    // A through port with the board behind it: every request comes straight back, followed by
    // the board's reply.
    ThroughMerge,
};

// The faults of the MIDI path that sends every request back to the editor.
inline constexpr Fault kThroughFaults[] = {Fault::ThroughPort, Fault::ThroughMerge};

std::string Name(Operation operation);
// "Late1000ms": the late fault's name carries kLateBy.
std::string Name(Fault fault);

// How late the board answers under Fault::Late: many times the link's wait for a reply (about
// 110 ms; a dump request waits a full dump's wire time more, which the late dump spends on the
// wire too), so that no stretch of that wait by a sanitizer or a loaded machine takes the reply
// in time. The reply lands in the wait of a later exchange of the same operation, or after the
// operation; the operation fails all the same (see Succeeds).
inline constexpr std::chrono::milliseconds kLateBy{1000};

// The slot that the sequence operations use.
inline constexpr SlotNumber kSequenceSlot = SlotNumber::One;

// What the editor holds and the operations read or change: the record, the pitch-bend range of
// the CV/DAC page, the two slots and the firmware image. Set up with values that differ from
// everything the board holds, so that any change shows.
struct EditorState {
    EditorState();

    DeviceSettings settings;
    std::uint8_t pitchbendRange;
    DacAssignments assignmentsToWrite;
    SequenceSlots slots;
    FirmwareImage image;
};

// The editor's image: three firmware messages and the empty block behind them.
FirmwareImage SampleImage();

// Whether two images hold the same blocks, byte for byte.
bool SameImage(const FirmwareImage& a, const FirmwareImage& b);

// Runs the operation as its handler does and returns what the handler shows the user; nullopt
// when it shows nothing (a successful identification, service command or settings load).
std::optional<Message> Perform(Operation operation, MidiLink& link, EditorState& editor);

// Whether the operation gets what it asked for despite the fault.
bool Succeeds(Operation operation, Fault fault);

// What the handler shows under the fault.
std::optional<Message> ExpectedMessage(Operation operation, Fault fault);

// The longest the rules let the operation wait with the link's timing: every exchange's waits
// and the wire time of its request and of the longest reply it can draw.
std::chrono::milliseconds RulesWait(Operation operation, const LinkTiming& timing,
                                    const EditorState& editor);

// How many exchanges the operation makes at most.
int ExchangeCount(Operation operation, const EditorState& editor);

// What went against the rules, one line each with the values; empty when nothing did. Plain text,
// so that suites on either test framework can judge the same rules.
using Findings = std::vector<std::string>;

// What the operation changed although it must leave it alone; for a failed operation also what
// it changes only on success.
Findings ChangesAgainstRules(Operation operation, bool succeeded, const EditorState& before,
                             const EditorState& after);

// ChangesAgainstRules, each finding reported as a GoogleTest failure.
void ExpectUnchangedWhereRulesSay(Operation operation, bool succeeded, const EditorState& before,
                                  const EditorState& after);

} // namespace quorvane::reliability
