#include "sequences/SequenceTransfer.h"

#include "link/DeviceProtocol.h"

#include <algorithm>

namespace quorvane {

int GetSequence(SequenceSlots& slots, SlotNumber slot, MidiLink& link) {
    const std::uint8_t command = DumpCommand(slot);
    const std::array<std::uint8_t, 5> request{kSysExStart, kManufacturerId, kDeviceId, command,
                                              kSysExEnd};
    if (!link.IsMidiOpen()) {
        return GetSequenceLinkClosed;
    }
    // An empty sequence's dump is byte for byte its request.
    if (link.RepeatableTransaction(request, kSequenceSize, RequestEcho::MayBeTheReply) != 0) {
        return GetSequenceNoReply;
    }
    const auto dump = link.ReplyBuffer().first<kSequenceSize>();
    if (dump[3] != command) {
        return GetSequenceNotItsDump;
    }
    // The last F7 among the 517 bytes ends the dump. Without one the reply is cut off, and
    // taking its bytes would leave a slot whose length does not match its content.
    const auto end = std::find(dump.rbegin(), dump.rend(), kSysExEnd);
    if (end == dump.rend()) {
        return GetSequenceNotItsDump;
    }
    SequenceSlot& target = slots[slot];
    std::copy(dump.begin(), dump.end(), target.data.begin());
    target.length = static_cast<std::int32_t>(dump.rend() - end);
    return GetSequenceDone;
}

int SetSequence(const SequenceSlots& slots, SlotNumber slot, MidiLink& link) {
    const SequenceSlot& source = slots[slot];
    if (source.IsEmpty()) {
        return SetSequenceEmptySlot;
    }
    const auto length = std::clamp<std::int32_t>(source.length, 0, kSequenceSize);
    if (link.RepeatableTransaction(
            std::span(source.data).first(static_cast<std::size_t>(length))) != 0) {
        return SetSequenceNoReply;
    }
    return link.ReplyBuffer()[kAcknowledgementIndex] == kAcknowledged ? SetSequenceDone
                                                                      : SetSequenceNotAcknowledged;
}

} // namespace quorvane
