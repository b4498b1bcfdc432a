#pragma once

#include "Messages.h"
#include "RegularFile.h"
#include "sequences/SequenceSlot.h"

#include <string>
#include <string_view>

namespace quorvane {

// Reads a sequence file into the slot. 0: the slot holds the file's sequence. 1: the read
// failed; for every failure but a file that cannot be opened, `messages` has been shown why.
// A file that cannot be opened or read, and anything that is no regular file (a folder, a
// FIFO, a device), leaves the slot as it was; any other failure leaves the bytes read so far
// in a cleared slot with length 0. At most the first 517 bytes are read. `fileStatus`, when
// given, receives how the reading of the file went, so that a caller can tell why a file that
// could not be opened or read was not taken.
int ReadSequenceFile(SequenceSlots& slots, SlotNumber slot, const std::string& fileName,
                     MessageSink& messages, FileReadStatus* fileStatus = nullptr);

// Reads a sequence file's bytes that the caller has read already (and, for a backup, checked)
// into the slot, as ReadSequenceFile does once it has read the file: 0, or 1 with `messages`
// shown why and the slot cleared.
int ReadSequenceBytes(SequenceSlots& slots, SlotNumber slot, std::string_view bytes,
                      MessageSink& messages);

// Writes the slot to a sequence file, with the slot's own write command in byte 3 whatever the
// slot holds there. The target is replaced as a whole, so a failed write leaves it untouched.
// 0: written, ends with F7. 1: the file cannot be written. 2: nothing written, the slot holds
// no complete message; or written, but its last byte is not F7.
int WriteSequenceFile(const SequenceSlots& slots, SlotNumber slot, const std::string& fileName);

} // namespace quorvane
