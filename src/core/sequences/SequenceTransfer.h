#pragma once

#include "link/MidiLink.h"
#include "sequences/SequenceSlot.h"

namespace quorvane {

// Asks the board for the slot's sequence and fills the slot with the dump. 0: filled. 1: the
// link is closed, nothing was sent. 2: no reply came. 3: the reply is not this slot's dump (its
// byte 3 is not the dump command, or it has no F7 within 517 bytes); the slot is untouched.
int GetSequence(SequenceSlots& slots, SlotNumber slot, MidiLink& link);

// Sends the slot's bytes to the board exactly as the slot holds them. 0: acknowledged. 1: the
// slot is empty, nothing was sent. 2: nothing was sent or no reply came. 3: no acknowledgement.
// The caller makes sure the link is open.
int SetSequence(const SequenceSlots& slots, SlotNumber slot, MidiLink& link);

} // namespace quorvane
