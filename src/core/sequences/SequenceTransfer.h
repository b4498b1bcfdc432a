#pragma once

#include "link/MidiLink.h"
#include "sequences/SequenceSlot.h"

namespace quorvane {

enum GetSequenceResult : int {
    GetSequenceDone = 0,
    GetSequenceLinkClosed = 1, // nothing was sent
    GetSequenceNoReply = 2,
    GetSequenceNotItsDump = 3, // byte 3 is not the dump command, or no F7 within 517 bytes
};

enum SetSequenceResult : int {
    SetSequenceDone = 0,
    SetSequenceEmptySlot = 1, // nothing was sent
    SetSequenceNoReply = 2,   // nothing was sent or no reply came
    SetSequenceNotAcknowledged = 3,
};

// Asks the board for the slot's sequence and fills the slot with the dump; on any failure the
// slot is untouched.
int GetSequence(SequenceSlots& slots, SlotNumber slot, MidiLink& link);

// Sends the slot's bytes to the board exactly as the slot holds them. The caller makes sure the
// link is open.
int SetSequence(const SequenceSlots& slots, SlotNumber slot, MidiLink& link);

} // namespace quorvane
