#include "sequences/SequenceFile.h"

#include "AtomicFile.h"
#include "RegularFile.h"
#include "link/SysEx.h"

#include <optional>
#include <string_view>

namespace quorvane {

namespace {

// Each header byte of a sequence file, the values it may take and what the user is told when
// it has another value or is missing.
struct HeaderRule {
    std::uint8_t accepted;
    std::uint8_t alsoAccepted;
    const char* complaint;
};
constexpr HeaderRule kHeaderRules[kSequenceHeaderSize] = {
    {kSysExStart, kSysExStart, "File does not start with 0xF0."},
    {kManufacturerId, kManufacturerId, "Manufacturer ID not 0x7D."},
    {kDeviceId, kDeviceId, "Device ID not 0x23."},
    {0x24, 0x26, "Not command 0x24 or 0x26."},
};

Message HeaderError(const char* text) {
    return {text, "File Open Error!", MessageIcon::None};
}
Message DataError(const char* text) {
    return {text, "File Read Error!", MessageIcon::None};
}

// Fills the cleared slot byte by byte up to the first F7 after the header. A file that ends
// early gives the message of the byte that is missing.
std::optional<Message> ReadInto(std::string_view file, SequenceSlot& target, SlotNumber slot) {
    const auto byteAt = [&file](std::size_t i) {
        return i < file.size() ? static_cast<int>(static_cast<std::uint8_t>(file[i])) : -1;
    };
    for (std::size_t i = 0; i < kSequenceHeaderSize; ++i) {
        const int byte = byteAt(i);
        const HeaderRule& rule = kHeaderRules[i];
        if (byte != rule.accepted && byte != rule.alsoAccepted) {
            return HeaderError(rule.complaint);
        }
        // Byte 3 becomes this slot's own command, so a file saved from either slot loads into
        // either slot.
        target.data[i] = i == 3 ? WriteCommand(slot) : static_cast<std::uint8_t>(byte);
    }
    for (std::size_t position = kSequenceHeaderSize; position < kSequenceSize; ++position) {
        const int byte = byteAt(position);
        if (byte < 0) {
            return DataError("Unexpected end of file.");
        }
        target.data[position] = static_cast<std::uint8_t>(byte);
        if (byte == kSysExEnd) {
            target.length = static_cast<std::int32_t>(position + 1);
            return std::nullopt;
        }
    }
    return DataError("Sequence too long.");
}

} // namespace

int ReadSequenceFile(SequenceSlots& slots, SlotNumber slot, const std::string& fileName,
                     MessageSink& messages, FileReadStatus* fileStatus) {
    // No sequence reaches beyond its first kSequenceSize bytes, so nothing after them is read.
    // A file that is no regular file, or whose reading fails, counts as one that cannot be
    // opened: the slot stays as it was and no message is shown.
    const FileContent file = ReadRegularFile(fileName, kSequenceSize);
    if (fileStatus != nullptr) {
        *fileStatus = file.status;
    }
    if (file.status != FileReadStatus::Read && file.status != FileReadStatus::TooLarge) {
        return 1;
    }
    return ReadSequenceBytes(slots, slot, file.bytes, messages);
}

int ReadSequenceBytes(SequenceSlots& slots, SlotNumber slot, std::string_view bytes,
                      MessageSink& messages) {
    SequenceSlot& target = slots[slot];
    target = SequenceSlot{};
    if (const std::optional<Message> failure = ReadInto(bytes, target, slot)) {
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
    std::string bytes{static_cast<char>(kSysExStart), static_cast<char>(kManufacturerId),
                      static_cast<char>(kDeviceId), static_cast<char>(WriteCommand(slot))};
    bytes.append(source.data.begin() + kSequenceHeaderSize, source.data.begin() + length);
    if (!WriteFileAtomically(fileName, bytes)) {
        return 1;
    }
    return source.data[length - 1] == kSysExEnd ? 0 : 2;
}

} // namespace quorvane
