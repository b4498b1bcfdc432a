#include "sequences/SequenceFile.h"

#include "AtomicFile.h"

#include <cstdio>
#include <optional>

namespace quorvane {

namespace {

constexpr std::uint8_t kEndOfExclusive = 0xF7;

// Each header byte of a sequence file, the values it may take and what the user is told when
// it has another value or is missing.
struct HeaderRule {
    std::uint8_t accepted;
    std::uint8_t alsoAccepted;
    const char* complaint;
};
constexpr HeaderRule kHeaderRules[kSequenceHeaderSize] = {
    {0xF0, 0xF0, "File does not start with 0xF0."},
    {0x7D, 0x7D, "Manufacturer ID not 0x7D."},
    {0x23, 0x23, "Device ID not 0x23."},
    {0x24, 0x26, "Not command 0x24 or 0x26."},
};

Message HeaderError(const char* text) {
    return {text, "File Open Error!", MessageIcon::None};
}
Message DataError(const char* text) {
    return {text, "File Read Error!", MessageIcon::None};
}

// Fills the cleared slot byte by byte up to the first F7 after the header.
std::optional<Message> ReadInto(std::FILE* file, SequenceSlot& target, SlotNumber slot) {
    for (std::size_t i = 0; i < kSequenceHeaderSize; ++i) {
        const int byte = std::fgetc(file);
        const HeaderRule& rule = kHeaderRules[i];
        if (byte != rule.accepted && byte != rule.alsoAccepted) {
            return HeaderError(rule.complaint);
        }
        // Byte 3 becomes this slot's own command, so a file saved from either slot loads into
        // either slot.
        target.data[i] = i == 3 ? WriteCommand(slot) : static_cast<std::uint8_t>(byte);
    }
    for (std::size_t position = kSequenceHeaderSize; position < kSequenceSize; ++position) {
        const int byte = std::fgetc(file);
        if (byte == EOF) {
            return DataError("Unexpected end of file.");
        }
        target.data[position] = static_cast<std::uint8_t>(byte);
        if (byte == kEndOfExclusive) {
            target.length = static_cast<std::int32_t>(position + 1);
            return std::nullopt;
        }
    }
    return DataError("Sequence too long.");
}

} // namespace

int ReadSequenceFile(SequenceSlots& slots, SlotNumber slot, const std::string& fileName,
                     MessageSink& messages) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) {
        return 1;
    }
    SequenceSlot& target = slots[slot];
    target = SequenceSlot{};
    const std::optional<Message> failure = ReadInto(file, target, slot);
    std::fclose(file);
    if (failure) {
        messages.show(*failure);
        return 1;
    }
    return 0;
}

int WriteSequenceFile(const SequenceSlots& slots, SlotNumber slot, const std::string& fileName) {
    const SequenceSlot& source = slots[slot];
    // A header alone (what a failed read leaves) is no message: writing it would replace the
    // user's file with one that cannot be loaded.
    if (source.length <= static_cast<std::int32_t>(kSequenceHeaderSize) ||
        source.length > static_cast<std::int32_t>(kSequenceSize)) {
        return 2;
    }
    const auto length = static_cast<std::size_t>(source.length);
    std::string bytes{'\xF0', '\x7D', '\x23', static_cast<char>(WriteCommand(slot))};
    bytes.append(source.data.begin() + kSequenceHeaderSize, source.data.begin() + length);
    if (!WriteFileAtomically(fileName, bytes)) {
        return 1;
    }
    return source.data[length - 1] == kEndOfExclusive ? 0 : 2;
}

} // namespace quorvane
