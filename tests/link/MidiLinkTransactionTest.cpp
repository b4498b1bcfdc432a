/*
 * Exercises the request and reply exchange of MidiLink::SysExTransaction, which gives 0 once a
 * reply is captured and 1 otherwise. A test first scripts what the backend will deliver after the
 * next send, then runs the transaction and inspects the result, the reply buffer and the identity
 * taken from the reply. State carried from one transaction to the next matters as well: the
 * buffer, its readiness for a late reply, the last identity, and whether the ports have echoed a
 * request.
 */
#include "CaseNames.h"
#include "LinkFixture.h"
#include "link/WireTime.h"

#include <algorithm>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::IdentityReply;
using testing::ScriptedLinkTest;
using Bytes = testing::ScriptedBackend::Bytes;

// Both messages are framed by 0xF0 and 0xF7 and share their first five bytes. They part at the
// sixth, where the request ends and the reply carries its value.
const Bytes kRequest{0xF0, 0x7D, 0x23, 0x21, 0x02, 0xF7};
const Bytes kReply{0xF0, 0x7D, 0x23, 0x21, 0x02, 0x00, 0x01, 0xF7};

using SysExTransaction = ScriptedLinkTest;

TEST_F(SysExTransaction, CapturesTheReplyAndZeroesTheRest) {
    // A 40-byte reply comes first so that the 8-byte one has something to clear: without zeroing,
    // 0x55 bytes would remain behind it.
    Bytes longerReply(40, 0x55);
    longerReply.front() = 0xF0;
    longerReply.back() = 0xF7;
    backend.scriptAnswer({{longerReply}});
    ASSERT_EQ(link.SysExTransaction(kRequest), 0);
    backend.scriptAnswer({{kReply}});

    ASSERT_EQ(link.SysExTransaction(kRequest), 0);

    EXPECT_EQ(backend.sentSysEx().back(), kRequest);
    const auto buffer = link.ReplyBuffer();
    EXPECT_TRUE(std::equal(kReply.begin(), kReply.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + kReply.size(), buffer.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(SysExTransaction, EmptyMessageSendsNothingAndKeepsTheBuffer) {
    backend.scriptAnswer({{kReply}});
    ASSERT_EQ(link.SysExTransaction(kRequest), 0);

    // An empty message fails without starting an exchange, so the reply captured earlier must
    // remain readable.
    EXPECT_EQ(link.SysExTransaction({}), 1);

    EXPECT_EQ(backend.sentSysEx().size(), 1u);
    EXPECT_EQ(replyBytes(kReply.size()), kReply);
}

TEST_F(SysExTransaction, RefusedSendGivesOne) {
    backend.refuseSend = true;
    // A good reply is scripted, so the failure has to come from the refused send and not from a
    // missing answer.
    backend.scriptAnswer({{kReply}});
    EXPECT_EQ(link.SysExTransaction(kRequest), 1);
}

struct LatenessCase {
    const char* name;
    std::chrono::milliseconds replyAfter;
    // In bytes; 0 adds nothing to the grace.
    std::size_t longestReply;
    int result;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LatenessCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyTiming : public ScriptedLinkTest, public ::testing::WithParamInterface<LatenessCase> {};

// The message leaves after 10 ms; the reply must be complete within the 100 ms grace after
// that, which stretches by the wire time of the longest reply the caller expects.
TEST_P(ReplyTiming, CountsOnlyRepliesWithinTheGrace) {
    const LatenessCase& c = GetParam();
    backend.scriptAnswer({{kReply, c.replyAfter}});
    EXPECT_EQ(link.SysExTransaction(kRequest, c.longestReply), c.result);
}

// Without a longer reply the window ends at about 10 + 100 = 110 ms, so 60 ms is in time and 160
// ms is late. At the MIDI rate of 320 microseconds a byte, 517 bytes add about 165 ms and move the
// end to about 275 ms: 230 ms is then in time and 330 ms is late.
INSTANTIATE_TEST_SUITE_P(Lateness, ReplyTiming,
                         ::testing::Values(LatenessCase{"Prompt", 2ms, 0, 0},
                                           LatenessCase{"WithinGrace", 60ms, 0, 0},
                                           LatenessCase{"After150ms", 160ms, 0, 1},
                                           LatenessCase{"LongReplyWindow", 230ms, 517, 0},
                                           LatenessCase{"BeyondLongReplyWindow", 330ms, 517, 1}),
                         testing::CaseName{});

TEST_F(SysExTransaction, GraceEndsAsSoonAsTheReplyIsCaptured) {
    // The reply comes at 40 ms, while the full wait would last 10 ms for sending plus 100 ms of
    // grace, hence the limit of 110 ms below.
    backend.scriptAnswer({{kReply, 40ms}});
    const auto start = Clock::now();
    ASSERT_EQ(link.SysExTransaction(kRequest), 0);
    // Not a speed check: the call must not have sat out the whole grace period.
    EXPECT_LT(Clock::now() - start, 110ms);
}

TEST_F(SysExTransaction, NeverReturnsBeforeTheMessageHasLeftTheWire) {
    // At 320 microseconds a byte, 2048 bytes need about 655 ms on the wire, far longer than the 1
    // ms after which the reply is scripted.
    Bytes message(2048, 0x10);
    message.front() = 0xF0;
    message.back() = 0xF7;
    backend.scriptAnswer({{kReply, 1ms}});
    const auto start = Clock::now();

    EXPECT_EQ(link.SysExTransaction(message), 0);

    // An early reply must not shorten the call, or the next message could be started while this
    // one is still going out.
    EXPECT_GE(Clock::now() - start, DinWireTime(message.size()));
}

TEST_F(SysExTransaction, AMessageThatNeverLeavesFailsAfterTheBound) {
    MidiLink::Timing timing;
    timing.sendLimit = 100ms;
    MidiLink bounded(backend, settings.MidiChannel, timing);
    // Both links use the same backend, so the fixture's link has to let go of the ports before the
    // second one opens them.
    link.CloseMidi();
    ASSERT_TRUE(testing::OpenFirstPorts(bounded));
    backend.sendsForever = true;
    backend.scriptAnswer({{kReply}});

    // The scripted answer does not rescue the exchange: a message that has not left within
    // sendLimit is a failure.
    EXPECT_EQ(bounded.SysExTransaction(kRequest), 1);
}

TEST_F(SysExTransaction, CapturesOnlyTheFirstCompleteSysExMessage) {
    const Bytes second{0xF0, 0x7D, 0x23, 0x21, 0x09, 0x00, 0x02, 0xF7};
    // The first three deliveries are a lone real-time byte, a note message and an unfinished
    // SysEx. None may fill the buffer or spoil the capture of the complete message after them.
    backend.scriptAnswer({{{0xF8}, 1ms},
                          {{0x90, 0x3C, 0x40}, 1ms},
                          {{0xF0, 0x7D, 0x23}, 1ms}, // broken off: not a complete message
                          {kReply, 2ms},
                          {second, 3ms}});

    ASSERT_EQ(link.SysExTransaction(kRequest), 0);

    // One byte more than the reply is compared. It must be zero, which shows that the second
    // message was not appended, and the reply's own bytes show that it was not written over them.
    Bytes expected = kReply;
    expected.push_back(0x00);
    EXPECT_EQ(replyBytes(expected.size()), expected);
}

TEST_F(SysExTransaction, KeepsTheFirst1024BytesOfALongReply) {
    Bytes longReply(1500, 0x11);
    longReply.front() = 0xF0;
    longReply.back() = 0xF7;
    backend.scriptAnswer({{longReply}});

    ASSERT_EQ(link.SysExTransaction(kRequest), 0);

    // Overlong replies still count as success, but the final 0xF7 is cut off, so a reader of the
    // buffer cannot rely on finding an end byte.
    EXPECT_EQ(replyBytes(kReplyBufferSize), Bytes(longReply.begin(), longReply.begin() + 1024));
}

TEST_F(SysExTransaction, ALateReplyIsCapturedByTheStillArmedBuffer) {
    backend.scriptAnswer({{kReply, 160ms}});
    ASSERT_EQ(link.SysExTransaction(kRequest), 1);
    // The transaction gives up at about 110 ms, so this sleep reaches about 210 ms, past the reply
    // at 160 ms.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(link.ReplyReturned());
    EXPECT_EQ(replyBytes(kReply.size()), kReply);
}

// What comes back on the input after the request: a through port echoes it, a merge (an
// interface's soft-thru with the board behind it) echoes it and then brings the board's reply.
struct EchoCase {
    const char* name;
    Bytes request;
    std::vector<testing::ScriptedBackend::Delivery> input;
    int result;
    Bytes captured; // the start of the reply buffer when a reply was taken
};

void PrintTo(const EchoCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes Firmware2048() {
    Bytes message(2048, 0x12);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

const Bytes kAcknowledgement{0xF0, 0x7D, 0x23, 0x22, 0x00, 0x41, 0xF7};

class EchoedRequest : public ScriptedLinkTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoedRequest, IsNeverTakenForTheReply) {
    const EchoCase& c = GetParam();
    backend.scriptAnswer(c.input);

    EXPECT_EQ(link.SysExTransaction(c.request), c.result);

    if (c.result == 0) {
        EXPECT_EQ(replyBytes(c.captured.size()), c.captured);
    } else {
        // Passed over, not swallowed: the buffer is still armed for a reply.
        EXPECT_FALSE(link.ReplyReturned());
        // The buffer must also be clean: an echo that was passed over may not leave its first byte
        // behind.
        EXPECT_EQ(link.ReplyBuffer()[0], 0);
        // Delivered without a new request, so only a buffer still waiting from the failed
        // transaction can take it.
        backend.deliverNow(kReply);
        // Polling with a generous bound tolerates a busy machine. If the reply never arrives the
        // loop ends and the comparison below fails.
        const auto giveUpAt = Clock::now() + 2s;
        while (!link.ReplyReturned() && Clock::now() < giveUpAt) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(replyBytes(kReply.size()), kReply);
    }
}

// An echo is recognised only by equality with the whole request. Changing 0x02 to 0x03 or leaving
// it out already makes the message a reply with result 0.
INSTANTIATE_TEST_SUITE_P(
    Through, EchoedRequest,
    ::testing::Values(EchoCase{"EchoOnly", kRequest, {{kRequest, 1ms}}, 1, {}},
                      EchoCase{
                          "EchoThenReply", kRequest, {{kRequest, 1ms}, {kReply, 20ms}}, 0, kReply},
                      // A message one byte away from the request is a reply like any other.
                      EchoCase{"OtherParameterNumber",
                               kRequest,
                               {{{0xF0, 0x7D, 0x23, 0x21, 0x03, 0xF7}, 1ms}},
                               0,
                               {0xF0, 0x7D, 0x23, 0x21, 0x03, 0xF7}},
                      EchoCase{"RequestCutShort",
                               kRequest,
                               {{{0xF0, 0x7D, 0x23, 0x21, 0xF7}, 1ms}},
                               0,
                               {0xF0, 0x7D, 0x23, 0x21, 0xF7}},
                      // Longer than the reply buffer: the whole message is compared, not what fits.
                      EchoCase{"LongEchoOnly", Firmware2048(), {{Firmware2048(), 1ms}}, 1, {}},
                      EchoCase{"LongEchoThenAcknowledgement",
                               Firmware2048(),
                               {{Firmware2048(), 1ms}, {kAcknowledgement, 20ms}},
                               0,
                               kAcknowledgement}),
    testing::CaseName{});

// The dump request for sequence 2 is byte for byte the board's dump of an empty sequence 2: on
// ports that have echoed a request before, the first copy is the echo; elsewhere a copy is the
// reply unless another message follows it.
struct EmptyDumpCase {
    const char* name;
    // When true, the test first runs an exchange in which the request comes back before the reply,
    // so that the link learns that these ports echo.
    bool portsEchoedBefore;
    std::vector<testing::ScriptedBackend::Delivery> input;
    int result;
    Bytes captured;
};

void PrintTo(const EmptyDumpCase& c, std::ostream* os) {
    *os << c.name;
}

const Bytes kSequenceRequest{0xF0, 0x7D, 0x23, 0x25, 0xF7};
// Shares its first four bytes with the request but goes on with data, so it can never be mistaken
// for the echo.
const Bytes kSequenceDump{0xF0, 0x7D, 0x23, 0x25, 0x01, 0x02, 0xF7};

class ReplyThatIsTheRequest : public ScriptedLinkTest,
                              public ::testing::WithParamInterface<EmptyDumpCase> {};

TEST_P(ReplyThatIsTheRequest, IsTheReplyUnlessAnEchoOrAReplyFollows) {
    const EmptyDumpCase& c = GetParam();
    if (c.portsEchoedBefore) {
        // What the link learns here has to outlast the transaction, since the case under test is a
        // separate one.
        backend.scriptAnswer({{kRequest, 1ms}, {kReply, 10ms}});
        ASSERT_EQ(link.SysExTransaction(kRequest), 0);
    }
    backend.scriptAnswer(c.input);

    // MayBeTheReply lifts the rule that a message equal to the request is never the reply. It is
    // needed where the two can really be identical.
    EXPECT_EQ(link.SysExTransaction(kSequenceRequest, 0, RequestEcho::MayBeTheReply), c.result);

    if (c.result == 0) {
        EXPECT_EQ(replyBytes(c.captured.size()), c.captured);
    }
}

// The same single copy gives 0 on ports not known to echo and 1 on ports that are. In
// MergeOnPortsNotKnownToEcho the copy at 1 ms is only provisional: the dump at 20 ms shows it was
// an echo and takes its place.
INSTANTIATE_TEST_SUITE_P(
    EmptySequence, ReplyThatIsTheRequest,
    ::testing::Values(
        EmptyDumpCase{"BoardOnly", false, {{kSequenceRequest, 1ms}}, 0, kSequenceRequest},
        EmptyDumpCase{"ThroughOnly", true, {{kSequenceRequest, 1ms}}, 1, {}},
        EmptyDumpCase{"MergeWithEmptySequence",
                      true,
                      {{kSequenceRequest, 1ms}, {kSequenceRequest, 20ms}},
                      0,
                      kSequenceRequest},
        EmptyDumpCase{"MergeOnPortsNotKnownToEcho",
                      false,
                      {{kSequenceRequest, 1ms}, {kSequenceDump, 20ms}},
                      0,
                      kSequenceDump},
        EmptyDumpCase{"MergeWithSequence",
                      true,
                      {{kSequenceRequest, 1ms}, {kSequenceDump, 20ms}},
                      0,
                      kSequenceDump}),
    testing::CaseName{});

using IdentityCapture = ScriptedLinkTest;

struct VersionCase {
    const char* identity;
    std::uint16_t version;
};

TEST_F(IdentityCapture, DerivesTheFirmwareVersion) {
    // The digit before the separator fills the high byte and the two after it the low one, so 2.09
    // gives 0x209. The separator is not checked, as 1x41 shows. Nor are digits: '/' lies one below
    // '0', and -1 in the high byte of 16 bits gives 0xFF00.
    for (const VersionCase& c :
         {VersionCase{"QUORVANE    1.40", 0x140}, VersionCase{"QUORVANE    1x41", 0x141},
          VersionCase{"QUORVANE    2.09", 0x209}, VersionCase{"QUORVANE    0.00", 0x000},
          VersionCase{"QUORVANE    /.00", 0xFF00}}) {
        SCOPED_TRACE(c.identity);
        backend.scriptAnswer({{IdentityReply(c.identity)}});
        ASSERT_EQ(link.SysExTransaction(kRequest), 0);
        EXPECT_EQ(link.DeviceIdentity(), c.identity);
        EXPECT_EQ(link.FirmwareVersion(), c.version);
    }
}

TEST_F(IdentityCapture, EndsTheTextAtTheFirstNulAndKeepsTheVersion) {
    struct NulCase {
        // A std::string made from an s literal keeps the characters after an embedded NUL; a plain
        // C string would end there.
        std::string characters;
        std::string identity;
    };
    using namespace std::string_literals;
    for (const NulCase& c :
         {NulCase{"QUORVANE\0FW 1.41"s, "QUORVANE"}, NulCase{"\0UORVANE FW 1.41"s, ""}}) {
        SCOPED_TRACE(c.identity);
        backend.scriptAnswer({{IdentityReply(c.characters)}});
        ASSERT_EQ(link.SysExTransaction(kRequest), 0);
        EXPECT_EQ(link.DeviceIdentity(), c.identity);
        // The version comes from the last four of the 16 characters and not from the shortened
        // text, so it is found even when the identity is empty.
        EXPECT_EQ(link.FirmwareVersion(), 0x141);
    }
}

TEST_F(IdentityCapture, TakesAnyReplyFramedLikeAnIdentityWhateverItsCommand) {
    // Neither the command nor the words in the text decide: the framing alone makes this an
    // identity.
    backend.scriptAnswer({{IdentityReply("ANYTHING    1.39", 0x21)}});
    ASSERT_EQ(link.SysExTransaction(kRequest), 0);
    EXPECT_EQ(link.DeviceIdentity(), "ANYTHING    1.39");
    EXPECT_EQ(link.FirmwareVersion(), 0x139);
}

TEST_F(IdentityCapture, KeepsTheIdentityWhenAReplyIsNotFramedLikeOne) {
    backend.scriptAnswer({{IdentityReply("QUORVANE    1.41")}});
    ASSERT_EQ(link.SysExTransaction(kRequest), 0);
    // This reply is captured successfully, yet it must leave the identity from the exchange before
    // it untouched.
    backend.scriptAnswer({{kReply}});
    ASSERT_EQ(link.SysExTransaction(kRequest), 0);
    EXPECT_EQ(link.DeviceIdentity(), "QUORVANE    1.41");
    EXPECT_EQ(link.FirmwareVersion(), 0x141);
}

} // namespace
} // namespace quorvane
