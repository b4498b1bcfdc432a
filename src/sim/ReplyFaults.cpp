#include "ReplyFaults.h"

#include <algorithm>
#include <utility>

namespace quorvane::sim {
namespace {

constexpr std::uint8_t kTimingClock = 0xF8;
constexpr std::uint8_t kActiveSensing = 0xFE;
constexpr std::uint8_t kStrayNote = 0x3C;

void withoutAcknowledgement(Reply& reply) {
    if (reply.kind == ReplyKind::Acknowledgement) {
        reply.bytes[kAcknowledgeIndex] = kNotAcknowledge;
    } else if (reply.kind == ReplyKind::FirmwareAcknowledgement) {
        reply.bytes[kFirmwareAcknowledgeIndex] = kNotAcknowledge;
    }
}

// Each kind is damaged where the editor looks, in a way a careless reader would miss: another
// parameter's value, the other sequence, or the acknowledgement one place off.
void corrupt(Reply& reply) {
    auto& bytes = reply.bytes;
    switch (reply.kind) {
    case ReplyKind::Identity:
        // One character too many: the frame's F7 is no longer at index 23.
        bytes.insert(bytes.end() - 1, ' ');
        break;
    case ReplyKind::ParameterValue:
        bytes[4] = static_cast<std::uint8_t>((bytes[4] + 1) & 0x7F);
        break;
    case ReplyKind::SequenceDump:
        if (bytes.size() > 3) {
            bytes[3] = bytes[3] == 0x23 ? 0x25 : 0x23;
        }
        break;
    case ReplyKind::Acknowledgement:
        std::swap(bytes[kAcknowledgeIndex - 1], bytes[kAcknowledgeIndex]);
        break;
    case ReplyKind::FirmwareAcknowledgement:
        bytes.insert(bytes.begin() + kFirmwareAcknowledgeIndex, 0x00);
        break;
    }
}

} // namespace

std::vector<std::vector<std::uint8_t>> applyFaults(Reply reply, const Faults& faults,
                                                   std::uint8_t channelNibble) {
    if (faults.silent) {
        return {};
    }
    if (faults.noAcknowledgement) {
        withoutAcknowledgement(reply);
    }
    if (faults.wrongReply) {
        corrupt(reply);
    }
    if (faults.truncatedReply) {
        // Half of it, at least the F0; the F7 is always lost.
        reply.bytes.resize(std::max<std::size_t>(1, reply.bytes.size() / 2));
    }
    if (!faults.unrelatedTraffic) {
        return {std::move(reply.bytes)};
    }
    const auto noteOn = static_cast<std::uint8_t>(0x90 | channelNibble);
    const auto noteOff = static_cast<std::uint8_t>(0x80 | channelNibble);
    return {{kTimingClock},
            {kActiveSensing},
            {noteOn, kStrayNote, 0x40},
            std::move(reply.bytes),
            {noteOff, kStrayNote, 0x00},
            {kTimingClock},
            {kActiveSensing}};
}

} // namespace quorvane::sim
