// How the input callback's chunks become whole messages, without any MIDI service.

#include "MidiStreamAssembler.h"

#include "CaseNames.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace quorvane::rtmidi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each inner vector of chunks stands for one call of feed, and messages lists what must come out,
// in order of delivery.
struct AssemblyCase {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<Bytes> messages;
};

void PrintTo(const AssemblyCase& assemblyCase, std::ostream* out) {
    *out << assemblyCase.name;
}

// Starts every case with a fresh assembler, so a SysEx left open by one case can't leak into the
// next. Each delivered span is copied into its own vector, so the comparison doesn't depend on the
// assembler's storage once the callback has returned.
std::vector<Bytes> Assemble(const std::vector<Bytes>& chunks) {
    MidiStreamAssembler assembler;
    assembler.reserve();
    std::vector<Bytes> messages;
    for (const Bytes& chunk : chunks) {
        assembler.feed(chunk, [&](std::span<const std::uint8_t> message) {
            messages.emplace_back(message.begin(), message.end());
        });
    }
    return messages;
}

// One byte over the limit but correctly framed by 0xF0 and 0xF7, so length is the one reason to
// drop it.
Bytes Overlong() {
    Bytes message(MidiStreamAssembler::kLongestSysEx + 1, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

class MidiStreamAssembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(MidiStreamAssembly, DeliversWholeMessages) {
    EXPECT_EQ(Assemble(GetParam().chunks), GetParam().messages);
}

// Realtime bytes overtake the SysEx they interrupt: 0xF8 and 0xFE come out first, then the SysEx
// without them. Any other status byte abandons an open SysEx: after 0xB0 cuts off F0 01 02, the
// later 03 F7 has nothing to finish and vanishes. The overlong case sends a short SysEx afterwards
// to show that the assembler recovers.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiStreamAssembly,
    ::testing::Values(
        AssemblyCase{
            "WholeSysEx", {{0xF0, 0x7D, 0x23, 0x41, 0xF7}}, {{0xF0, 0x7D, 0x23, 0x41, 0xF7}}},
        AssemblyCase{"SysExInChunks",
                     {{0xF0, 0x7D}, {0x23, 0x21}, {0x04, 0x00, 0x05, 0xF7}},
                     {{0xF0, 0x7D, 0x23, 0x21, 0x04, 0x00, 0x05, 0xF7}}},
        AssemblyCase{"ShortMessagesPassWhole",
                     {{0x90, 0x3C, 0x40}, {0xC0, 0x05}, {0xF8}, {0xF2, 0x01, 0x02}},
                     {{0x90, 0x3C, 0x40}, {0xC0, 0x05}, {0xF8}, {0xF2, 0x01, 0x02}}},
        AssemblyCase{"RealtimeInsideSysEx",
                     {{0xF0, 0x01, 0xF8, 0x02}, {0xFE, 0x03, 0xF7}},
                     {{0xF8}, {0xFE}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}},
        // RtMidi's JACK input glues what follows an unterminated SysEx message onto it.
        AssemblyCase{"UnterminatedSysExThenAnother",
                     {{0xF0, 0x7D, 0x23, 0x21, 0xF0, 0x7D, 0x23, 0x21, 0x04, 0x00, 0x05, 0xF7}},
                     {{0xF0, 0x7D, 0x23, 0x21, 0x04, 0x00, 0x05, 0xF7}}},
        AssemblyCase{"UnterminatedSysExThenNotesAndSysEx",
                     {{0xF0, 0x7D, 0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00, 0xF0, 0x01, 0xF7}},
                     {{0x90, 0x3C, 0x40}, {0x80, 0x3C, 0x00}, {0xF0, 0x01, 0xF7}}},
        AssemblyCase{"StatusByteEndsSysExInProgress",
                     {{0xF0, 0x01, 0x02}, {0xB0, 0x01, 0x7F}, {0x03, 0xF7}},
                     {{0xB0, 0x01, 0x7F}}},
        AssemblyCase{"StrayBytesDropped", {{0x01, 0x02}, {0xF7}, {0x90, 0x3C}}, {}},
        AssemblyCase{
            "OverlongSysExDropped", {Overlong(), {0xF0, 0x01, 0xF7}}, {{0xF0, 0x01, 0xF7}}}),
    testing::CaseName{});

} // namespace
} // namespace quorvane::rtmidi
