/*
 * Checks the exact bytes that pitch bend, control change and note-on messages put on the wire. The
 * parameterized test sets a channel in the fixture's settings, sends through the case's lambda and
 * compares the one short message the scripted backend recorded. A separate test makes the backend
 * refuse to send.
 */
#include "CaseNames.h"
#include "LinkFixture.h"

namespace quorvane {
namespace {

using testing::ScriptedLinkTest;
using Bytes = testing::ScriptedBackend::Bytes;

struct ChannelCase {
    const char* name;
    std::uint8_t channel;
    std::function<std::uint8_t(MidiLink&)> send;
    Bytes expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelMessages : public ScriptedLinkTest,
                        public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelMessages, GoOutOnTheSettingsChannel) {
    const ChannelCase& c = GetParam();
    // The link was built from this field before the test body runs and still has to pick up a
    // change made now.
    settings.MidiChannel = c.channel;

    EXPECT_EQ(c.send(link), 0);

    ASSERT_EQ(backend.sentShort().size(), 1u);
    EXPECT_EQ(backend.sentShort()[0], c.expected);
}

// The low four bits of the first byte are the channel less one, so channel 5 gives 0xE4. Pitch
// bend goes out as two seven-bit halves, low half first: 8192 is 0x2000 and becomes 0x00, 0x40,
// while 0x7FFF loses its top bit and becomes 0x7F, 0x7F.
INSTANTIATE_TEST_SUITE_P(
    OnTheWire, ChannelMessages,
    ::testing::Values(
        ChannelCase{"PitchBendCentre",
                    1,
                    [](MidiLink& l) { return l.SendPitchBend(8192); },
                    {0xE0, 0x00, 0x40}},
        ChannelCase{"PitchBendExtremes",
                    5,
                    [](MidiLink& l) { return l.SendPitchBend(16383); },
                    {0xE4, 0x7F, 0x7F}},
        ChannelCase{"PitchBendMasksHighBits",
                    2,
                    [](MidiLink& l) { return l.SendPitchBend(static_cast<std::int16_t>(0x7FFF)); },
                    {0xE1, 0x7F, 0x7F}},
        ChannelCase{"ControlChangeChannel16",
                    16,
                    [](MidiLink& l) { return l.SendControlChange(1, 127); },
                    {0xBF, 0x01, 0x7F}},
        ChannelCase{
            "NoteOn", 10, [](MidiLink& l) { return l.SendNoteOn(60, 100); }, {0x99, 0x3C, 0x64}},
        ChannelCase{"NoteOnVelocityZero",
                    1,
                    [](MidiLink& l) { return l.SendNoteOn(48, 0); },
                    {0x90, 0x30, 0x00}}),
    testing::CaseName{});

TEST_F(ScriptedLinkTest, ChannelMessageRefusedByTheServiceGivesOne) {
    backend.refuseSend = true;
    EXPECT_EQ(link.SendControlChange(74, 64), 1);
    EXPECT_EQ(link.SendPitchBend(0), 1);
    EXPECT_EQ(link.SendNoteOn(60, 1), 1);
}

} // namespace
} // namespace quorvane
