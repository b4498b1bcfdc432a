// The sequence file reader, and the writer on what it accepted.
//
// Input: the file's bytes. Properties: the reader accepts exactly a header F0 7D 23 (24|26)
// followed by an F7 within the next 513 bytes, and then holds the bytes up to that F7 under
// the slot's own command with zeros behind them; it shows one message for every other file and
// leaves the slot with length 0. A slot it filled writes back as the same bytes.

#include "FuzzSupport.h"
#include "sequences/SequenceFile.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvane::fuzz {
namespace {

class CountingSink final : public MessageSink {
public:
    void show(const Message&) override { ++shown; }
    int shown = 0;
};

// The length of the sequence the file holds by the format's rules; nullopt for a file to reject.
std::optional<std::size_t> AcceptedLength(std::string_view file) {
    if (file.size() < kSequenceHeaderSize || file.substr(0, 3) != "\xF0\x7D\x23" ||
        (file[3] != '\x24' && file[3] != '\x26')) {
        return std::nullopt;
    }
    const auto end = file.find('\xF7', kSequenceHeaderSize);
    if (end == std::string_view::npos || end >= kSequenceSize) {
        return std::nullopt;
    }
    return end + 1;
}

void CheckRead(std::string_view file, const std::string& path, SlotNumber slot) {
    SequenceSlots slots;
    slots[slot].data.fill(0x55);
    slots[slot].length = 99;
    CountingSink sink;
    const int result = ReadSequenceFile(slots, slot, path, sink);
    const SequenceSlot& read = slots[slot];
    const auto expected = AcceptedLength(file);
    if (!expected) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(sink.shown == 1);
        FUZZ_CHECK(read.length == 0);
        return;
    }
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(sink.shown == 0);
    FUZZ_CHECK(read.length == static_cast<std::int32_t>(*expected));
    FUZZ_CHECK(read.data[3] == WriteCommand(slot));
    for (std::size_t i = 0; i < kSequenceSize; ++i) {
        const std::uint8_t want =
            i == 3 ? WriteCommand(slot)
                   : (i < *expected ? static_cast<std::uint8_t>(file[i]) : std::uint8_t{0});
        FUZZ_CHECK(read.data[i] == want);
    }

    const std::string written = ScratchPath("written.syx");
    FUZZ_CHECK(WriteSequenceFile(slots, slot, written) == 0);
    const std::string back = ReadWholeFile(written);
    FUZZ_CHECK(back.size() == *expected);
    FUZZ_CHECK(std::equal(back.begin(), back.end(), read.data.begin(), [](char a, std::uint8_t b) {
        return static_cast<std::uint8_t>(a) == b;
    }));
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    using namespace quorvane::fuzz;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::string path = ScratchPath("sequence.syx");
    WriteWholeFile(path, file);
    CheckRead(file, path, SlotNumber::One);
    CheckRead(file, path, SlotNumber::Two);
    return 0;
}
