// How the backend reads the services' port names and shortens them for the link's 31 bytes.

#include "PortNames.h"

#include "CaseNames.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane::rtmidi {
namespace {

constexpr std::size_t kLimit = 31;

// The expected text is spelled out in full, so a change in how the cut is divided shows up as a
// failure.
struct ShortNameCase {
    const char* name;
    std::string full;
    std::string shortened;
};

void PrintTo(const ShortNameCase& shortNameCase, std::ostream* out) {
    *out << shortNameCase.name;
}

// Whether `text` is whole UTF-8: every character complete.
bool WholeUtf8(const std::string& text) {
    // Counts the continuation bytes still owed to the current character. "Ä" is C3 84: C3 sets the
    // count to 1 and 84 takes it back to 0. Had the name been cut between them, the next "." would
    // arrive with 1 still pending.
    std::size_t pending = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) {
            if (pending == 0) {
                return false;
            }
            --pending;
        } else {
            if (pending != 0) {
                return false;
            }
            // The lead byte tells how many bytes follow: three from 0xF0, two from 0xE0, one from
            // 0xC0, none for ASCII.
            pending = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        }
    }
    // A name that stops in the middle of its last character still has bytes pending.
    return pending == 0;
}

class ShortNames : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNames, FitTheLimitAndStayRecognisable) {
    const std::string shortened = ShortPortName(GetParam().full, kLimit);
    EXPECT_EQ(shortened, GetParam().shortened);
    // size() counts bytes, not characters, which is what the limit is about.
    EXPECT_LE(shortened.size(), kLimit);
    EXPECT_TRUE(WholeUtf8(shortened)) << shortened;
}

// A name that fits is kept even if the port repeats its client. Otherwise the repeated client goes
// first, which brings the Scarlett name to 30 bytes; if that isn't enough, the middle gives way to
// "...", as in 12 + 3 + 16 = 31 for the Roland. "Synthesizer" doesn't repeat "Synth", because the
// match ends inside a word. In the last case a head of 14 bytes would split an "Ä", so it stops at
// 13 and the result has 30 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortNames,
    ::testing::Values(
        ShortNameCase{"AlsaNameThatFits", "UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI 1 24:0"},
        ShortNameCase{"AlsaPortRepeatsItsClient",
                      "Scarlett 18i20 USB:Scarlett 18i20 USB MIDI 1 28:0",
                      "Scarlett 18i20 USB:MIDI 1 28:0"},
        ShortNameCase{"AlsaMiddleGoesNumbersStay",
                      "Roland Digital Piano:Roland DP-603 Keyboard Port 20:0",
                      "Roland Digit...yboard Port 20:0"},
        ShortNameCase{"AlsaRepeatedClientThenMiddle",
                      "Arturia KeyStep Pro Extended:Arturia KeyStep Pro Extended MIDI In 2 "
                      "32:1",
                      "Arturia KeyS...d:MIDI In 2 32:1"},
        ShortNameCase{"JackMiddleGoes",
                      "a2j:Scarlett 18i20 USB [28] (capture): Scarlett 18i20 USB MIDI 1",
                      "a2j:Scarlett 1...i20 USB MIDI 1"},
        ShortNameCase{"JackClientRunsOnIntoALongerWord",
                      "Synth:Synthesizer Keyboard Controller Port 1",
                      "Synth:Synthesi...troller Port 1"},
        ShortNameCase{"NoCharacterCut", "xÄÖÜÄÖÜÄÖÜÄÖÜÄ:Port 12", "xÄÖÜÄÖÜ...ÖÜÄ:Port 12"}),
    testing::CaseName{});

// The three bridge ports differ just in the digit before "MIDI 1", which the cut removes, so all
// would shorten to the same text. The first keeps it; the others get ~2 and ~3 and are cut to 29
// bytes so that the suffix still fits in 31. The Scarlett ports stay distinct by themselves and
// get no suffix.
TEST(ShortNames, ListingsKeepDistinctPortsDistinct) {
    const std::vector<std::string> listing{
        "Midi-Bridge:Keyboard Controller at usb-0000:00:14.0-1 MIDI 1 (capture)",
        "Midi-Bridge:Keyboard Controller at usb-0000:00:14.0-2 MIDI 1 (capture)",
        "Midi-Bridge:Keyboard Controller at usb-0000:00:14.0-3 MIDI 1 (capture)",
        "Scarlett 18i20 USB:Scarlett 18i20 USB MIDI 1 28:0",
        "Scarlett 18i20 USB:Scarlett 18i20 USB MIDI 2 28:1",
    };
    EXPECT_EQ(ShortPortNames(listing, kLimit),
              (std::vector<std::string>{
                  "Midi-Bridge:Ke...DI 1 (capture)", "Midi-Bridge:K...I 1 (capture)~2",
                  "Midi-Bridge:K...I 1 (capture)~3", "Scarlett 18i20 USB:MIDI 1 28:0",
                  "Scarlett 18i20 USB:MIDI 2 28:1"}));
}

struct ListedNameCase {
    const char* name;
    RtMidi::Api api;
    std::string listed;
    std::string client;
    bool namedOut; // whether the port is named "out"
    // Left out by the cases whose name yields no ALSA address.
    std::optional<AlsaAddress> address = std::nullopt;
};

void PrintTo(const ListedNameCase& listedNameCase, std::ostream* out) {
    *out << listedNameCase.name;
}

class ListedNames : public ::testing::TestWithParam<ListedNameCase> {};

// AlsaAddressOfPort isn't told the API, so the JACK and CoreMIDI rows also check that it finds no
// address in their names.
TEST_P(ListedNames, TellTheClientAndThePort) {
    EXPECT_EQ(ClientOfPort(GetParam().api, GetParam().listed), GetParam().client);
    EXPECT_EQ(PortIsNamed(GetParam().api, GetParam().listed, "out"), GetParam().namedOut);
    EXPECT_EQ(AlsaAddressOfPort(GetParam().listed), GetParam().address);
}

// For ALSA the client is the number before the last colon, so colons in the client's name do no
// harm; for JACK it is the text up to the first colon. The port name must match whole: "layout"
// ends in "out" but isn't it. A client number too large for an address is still returned as text,
// while the address stays empty. CoreMIDI names give neither a client nor a match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListedNames,
    ::testing::Values(
        ListedNameCase{"AlsaDevice", RtMidi::LINUX_ALSA, "UM-ONE:UM-ONE MIDI 1 24:0", "24", false,
                       AlsaAddress{24, 0}},
        ListedNameCase{"AlsaProgram", RtMidi::LINUX_ALSA, "Quorvane Out:out 131:0", "131", true,
                       AlsaAddress{131, 0}},
        ListedNameCase{"AlsaColonsInTheClientName", RtMidi::LINUX_ALSA, "Desk 2:1:out 140:3", "140",
                       true, AlsaAddress{140, 3}},
        ListedNameCase{"AlsaPortEndingLikeOurs", RtMidi::LINUX_ALSA, "Patch:layout 130:0", "130",
                       false, AlsaAddress{130, 0}},
        ListedNameCase{"AlsaNumbersTooLarge", RtMidi::LINUX_ALSA, "X:y 99999999999:0",
                       "99999999999", false},
        ListedNameCase{"AlsaWithoutNumbers", RtMidi::LINUX_ALSA, "Quorvane Out:out", "", true},
        ListedNameCase{"Jack", RtMidi::UNIX_JACK, "Quorvane Out-01:out", "Quorvane Out-01", true},
        ListedNameCase{"JackColonsInThePortName", RtMidi::UNIX_JACK,
                       "a2j:Scarlett [28] (capture): MIDI 1", "a2j", false},
        ListedNameCase{"CoreMidi", RtMidi::MACOSX_CORE, "Quorvane Out:out", "", false}),
    testing::CaseName{});

// The name a listing shows: WinMM's device name without the number RtMidi appends.
TEST(ShownPortNames, AreTheDeviceNamesOnWinMm) {
    // On WinMM one blank and the digits after it are removed from the end, so "2- USB MIDI
    // Interface 12" keeps its leading 2. Without digits at the end nothing goes, not even a
    // trailing blank. Names from other APIs keep their last number.
    const struct {
        RtMidi::Api api;
        std::string listed;
        std::string shown;
    } cases[] = {
        {RtMidi::WINDOWS_MM, "UM-ONE 0", "UM-ONE"},
        {RtMidi::WINDOWS_MM, "2- USB MIDI Interface 12", "2- USB MIDI Interface"},
        {RtMidi::WINDOWS_MM, "Thirty-one characters of name!! 3",
         "Thirty-one characters of name!!"},
        {RtMidi::WINDOWS_MM, "No number", "No number"},
        {RtMidi::WINDOWS_MM, "Ends in a blank ", "Ends in a blank "},
        {RtMidi::LINUX_ALSA, "UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI 1 24:0"},
        {RtMidi::UNIX_JACK, "system:midi_capture 1", "system:midi_capture 1"},
    };
    // The rows have no names of their own, so the listed text is printed to identify a failing
    // one.
    for (const auto& c : cases) {
        EXPECT_EQ(ShownPortName(c.api, c.listed), c.shown) << c.listed;
    }
}

// The added ports are those that appeared in the listing, which may include ports of other
// programs.
struct OwnPortCase {
    const char* name;
    RtMidi::Api api;
    std::vector<std::string> added;
    std::string own; // empty: none of them
};

void PrintTo(const OwnPortCase& ownPortCase, std::ostream* out) {
    *out << ownPortCase.name;
}

class OwnNewPorts : public ::testing::TestWithParam<OwnPortCase> {};

// The program opened port "in" in its client asked to be named "Quorvane In".
TEST_P(OwnNewPorts, AreFoundByClientAndPortName) {
    EXPECT_EQ(OwnNewPort(GetParam().api, GetParam().added, "Quorvane In", "in"), GetParam().own);
}

// The client must be the requested name, or that name with a suffix such as "-01" from the server;
// "Quorvane Board Sim In" merely resembles it. The port must match too, so "Quorvane In:monitor"
// is refused. The result is the full listed text, including ALSA's "130:0".
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnNewPorts,
    ::testing::Values(
        OwnPortCase{"JackAmongOtherPrograms",
                    RtMidi::UNIX_JACK,
                    {"Quorvane Board Sim In:in", "Quorvane In:in", "system:midi_playback_1"},
                    "Quorvane In:in"},
        OwnPortCase{"JackClientRenamedByTheServer",
                    RtMidi::UNIX_JACK,
                    {"Quorvane In-01:in"},
                    "Quorvane In-01:in"},
        OwnPortCase{
            "JackOnlyAnotherProgramsPort", RtMidi::UNIX_JACK, {"Quorvane Board Sim In:in"}, ""},
        OwnPortCase{"JackOwnClientOtherPort", RtMidi::UNIX_JACK, {"Quorvane In:monitor"}, ""},
        OwnPortCase{"AlsaAmongOtherPrograms",
                    RtMidi::LINUX_ALSA,
                    {"Midi Through:Midi Through Port-0 14:0", "Quorvane In:in 130:0"},
                    "Quorvane In:in 130:0"},
        OwnPortCase{"NothingAppeared", RtMidi::UNIX_JACK, {}, ""}),
    testing::CaseName{});

} // namespace
} // namespace quorvane::rtmidi
