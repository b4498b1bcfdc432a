// How the backend tells PipeWire's bridge to an ALSA MIDI port among JACK ports, and what the
// bridge of a given PipeWire passes whole.

#include "PipeWireAlsaBridge.h"

#include "CaseNames.h"
#include "link/MidiBackend.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quorvane::rtmidi {
namespace {

struct BridgeCase {
    const char* name;
    std::vector<std::string> aliases;
    std::string libjackVersion;
    std::size_t longestWholeMessage; // through the port, on that PipeWire
};

void PrintTo(const BridgeCase& bridgeCase, std::ostream* out) {
    *out << bridgeCase.name;
}

// What the backend reports for a port with these aliases.
std::size_t LongestThrough(const BridgeCase& c) {
    // The version matters just for a bridge port; with any other port the length is unlimited,
    // whichever PipeWire is running.
    return IsAlsaBridgePort(c.aliases) ? LongestWholeMessageThroughAlsaBridge(c.libjackVersion)
                                       : MidiBackend::kAnyLength;
}

class AlsaBridge : public ::testing::TestWithParam<BridgeCase> {};

// The expected length depends on both the aliases and the version, so a case fails if either the
// port test or the version test goes wrong.
TEST_P(AlsaBridge, CutsLongMessagesOnlyBeforeTheFix) {
    EXPECT_EQ(LongestThrough(GetParam()), GetParam().longestWholeMessage);
}

// The JACK version comes first and the PipeWire version stands in the parentheses, which is the
// part the cases vary.
constexpr const char* kDebian12 = "3.0.0.0 (using PipeWire 0.3.65)";
const std::vector<std::string> kInterface = {"alsa:seq:default:client_24:playback_0",
                                             "UM-ONE:UM-ONE MIDI 1"};

// The limit must end somewhere after 1.0.5 and no later than 1.1.81. A version without a number
// gets the old limit, the cautious answer, since a message might otherwise be cut. The last case
// has "alsa:seq:" behind "system:", so finding that text in the middle of an alias isn't enough to
// make the port a bridge.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlsaBridge,
    ::testing::Values(BridgeCase{"InterfaceOnDebian12", kInterface, kDebian12,
                                 kOldAlsaBridgeLongestMessage},
                      BridgeCase{"InterfaceOnUbuntu2404", kInterface,
                                 "3.0.0.0 (using PipeWire 1.0.5)", kOldAlsaBridgeLongestMessage},
                      BridgeCase{"InterfaceOnTheFirstFixedRelease", kInterface,
                                 "3.0.0.0 (using PipeWire 1.1.81)", MidiBackend::kAnyLength},
                      BridgeCase{"InterfaceOnALaterRelease", kInterface,
                                 "3.0.0.0 (using PipeWire 1.2.0)", MidiBackend::kAnyLength},
                      BridgeCase{"UnreadableVersion", kInterface, "3.0.0.0 (using PipeWire)",
                                 kOldAlsaBridgeLongestMessage},
                      BridgeCase{"AnotherJackProgram", {}, kDebian12, MidiBackend::kAnyLength},
                      BridgeCase{"AnAliasThatOnlyMentionsAlsa",
                                 {"system:alsa:seq:midi"},
                                 kDebian12,
                                 MidiBackend::kAnyLength}),
    testing::CaseName{});

} // namespace
} // namespace quorvane::rtmidi
