#pragma once

#include "BoardOperations.h"
#include "BoardSimulator.h"

namespace quorvane::reliability {

// The faults that the simulated board shows by itself, in-process: every cell of the loopback
// matrix and of the editor's matrix runs one of them.
inline constexpr Fault kBoardFaults[] = {
    Fault::Silent,         Fault::Late,
    Fault::WrongReply,     Fault::NoAcknowledgement,
    Fault::TruncatedReply, Fault::UnrelatedTraffic,
};

// Gives the board values that differ from everything the editor holds (EditorState), and a full
// sequence dump in the slot the sequence operations use.
void PrepareBoard(sim::BoardSimulator& board);

// The simulator's switches for one of the board's faults.
sim::Faults FaultsFor(Fault fault);

// After a successful operation: where the editor does not hold what the board holds, or the
// board not what the editor sent. `link` is the editor's, for the identity it captured.
Findings BoardDisagreements(Operation operation, const sim::BoardSimulator& board,
                            const MidiLink& link, const EditorState& before,
                            const EditorState& after);

// BoardDisagreements, each finding reported as a GoogleTest failure.
void ExpectBoardAgrees(Operation operation, const sim::BoardSimulator& board, const MidiLink& link,
                       const EditorState& before, const EditorState& after);

} // namespace quorvane::reliability
