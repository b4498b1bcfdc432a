/*
 * Checks how parameter reads, parameter writes, commands and the identity request build their
 * SysEx messages and turn what comes back into a result code. Tests queue the board's answer with
 * scriptAnswer() before the call, because the call both sends and waits; afterwards they inspect
 * the code, the output byte or identity, and the bytes sent. For reads, writes and commands 2
 * means a closed link, 3 silence and 4 a reply of the wrong kind, while the identity request
 * reports a missing reply as 1.
 */
#include "link/DeviceProtocol.h"

#include "CaseNames.h"
#include "LinkFixture.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::IdentityReply;
using testing::ScriptedLinkTest;
using Bytes = testing::ScriptedBackend::Bytes;

// Index 4 carries parameter 8, yet the tests also use this reply for parameter 2 and for commands:
// the number in an acknowledgement is not compared.
const Bytes kAcknowledgement{0xF0, 0x7D, 0x23, 0x22, 0x08, 0x41, 0xF7};

using GetParameterTest = ScriptedLinkTest;

struct ReadCase {
    const char* name;
    std::uint8_t number;
    std::vector<Bytes> answer; // empty: the board stays silent
    int result;
    std::uint8_t value; // the caller's byte afterwards; it starts at 0xEE
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ParameterRead : public ScriptedLinkTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ParameterRead, JudgesTheReply) {
    const ReadCase& c = GetParam();
    std::vector<testing::ScriptedBackend::Delivery> deliveries;
    for (const Bytes& message : c.answer) {
        deliveries.push_back({message});
    }
    backend.scriptAnswer(deliveries);
    std::uint8_t value = 0xEE;

    EXPECT_EQ(GetParameter(link, c.number, value), c.result);

    EXPECT_EQ(value, c.value);
    ASSERT_EQ(backend.sentSysEx().size(), 1u);
    EXPECT_EQ(backend.sentSysEx()[0], (Bytes{0xF0, 0x7D, 0x23, 0x21, c.number, 0xF7}));
}

// The value is the byte at index 5 shifted left by four, combined with index 6 and cut to eight
// bits: 0x0A and 0x05 give 0xA5, while 0x13 and 0x04 give 0x134 and so 0x34. Index 3 tells the
// kind of reply (4 on a mismatch) and index 4 the parameter (5 on a mismatch).
INSTANTIATE_TEST_SUITE_P(
    Replies, ParameterRead,
    ::testing::Values(
        ReadCase{"Value", 6, {{0xF0, 0x7D, 0x23, 0x21, 0x06, 0x00, 0x05, 0xF7}}, 0, 5},
        ReadCase{"NibblesCombine", 8, {{0xF0, 0x7D, 0x23, 0x21, 0x08, 0x0A, 0x05, 0xF7}}, 0, 0xA5},
        ReadCase{"HighNibbleWraps", 0, {{0xF0, 0x7D, 0x23, 0x21, 0x00, 0x13, 0x04, 0xF7}}, 0, 0x34},
        ReadCase{"OtherParameter", 7, {{0xF0, 0x7D, 0x23, 0x21, 0x06, 0x00, 0x05, 0xF7}}, 5, 0xEE},
        ReadCase{"NotAParameterReply", 6, {{0xF0, 0x7D, 0x23, 0x22, 0x06, 0x41, 0xF7}}, 4, 0xEE},
        ReadCase{"Silent", 17, {}, 3, 0xEE}),
    testing::CaseName{});

// The number is checked before the link: on a closed link 255 still gives 1, and only a valid
// number such as 0 gets as far as 2.
TEST_F(GetParameterTest, RefusesNumbersAbove17BeforeAnything) {
    std::uint8_t value = 0xEE;
    EXPECT_EQ(GetParameter(link, 18, value), 1);
    link.CloseMidi();
    EXPECT_EQ(GetParameter(link, 255, value), 1);
    EXPECT_EQ(GetParameter(link, 0, value), 2);
    EXPECT_TRUE(backend.sentSysEx().empty());
    EXPECT_EQ(value, 0xEE);
}

using SetParameterTest = ScriptedLinkTest;

TEST_F(SetParameterTest, SendsTheValueInNibbles) {
    backend.scriptAnswer({{kAcknowledgement}});
    EXPECT_EQ(SetParameter(link, 8, 0xA5), 0);
    EXPECT_EQ(backend.sentSysEx().at(0), (Bytes{0xF0, 0x7D, 0x23, 0x22, 0x08, 0x0A, 0x05, 0xF7}));
}

struct AcknowledgementCase {
    const char* name;
    std::vector<Bytes> answer;
    int result;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AcknowledgementCase& c, std::ostream* os) {
    *os << c.name;
}

class Acknowledgements : public ScriptedLinkTest,
                         public ::testing::WithParamInterface<AcknowledgementCase> {};

// Writes and commands share the acknowledgement rule: 0x41 at index 5 and nowhere else.
TEST_P(Acknowledgements, AreJudgedAtIndexFive) {
    const AcknowledgementCase& c = GetParam();
    // Queues the same answer twice, once for the write and once for the command, since a request
    // uses up one scripted answer.
    for (int i = 0; i < 2; ++i) {
        std::vector<testing::ScriptedBackend::Delivery> deliveries;
        for (const Bytes& message : c.answer) {
            deliveries.push_back({message});
        }
        backend.scriptAnswer(deliveries);
    }
    EXPECT_EQ(SetParameter(link, 2, 1), c.result);
    EXPECT_EQ(SendCommand(link, kCommandFactoryReset), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Acknowledgements,
    ::testing::Values(
        AcknowledgementCase{"Acknowledged", {kAcknowledgement}, 0},
        AcknowledgementCase{"AtIndexFourOnly", {{0xF0, 0x7D, 0x23, 0x22, 0x41, 0x00, 0xF7}}, 4},
        AcknowledgementCase{
            "NegativeAcknowledgement", {{0xF0, 0x7D, 0x23, 0x22, 0x08, 0x4E, 0xF7}}, 4},
        AcknowledgementCase{"Silent", {}, 3}),
    testing::CaseName{});

TEST_F(SetParameterTest, RefusesNumbersAbove17AndAClosedLink) {
    EXPECT_EQ(SetParameter(link, 18, 0), 1);
    link.CloseMidi();
    EXPECT_EQ(SetParameter(link, 200, 0), 1);
    EXPECT_EQ(SetParameter(link, 17, 0), 2);
    EXPECT_EQ(SendCommand(link, kCommandReset), 2);
    EXPECT_TRUE(backend.sentSysEx().empty());
}

// A command carries no parameter or value: its code, 0x08 here, takes index 3 and F7 follows at
// once.
TEST_F(ScriptedLinkTest, SendCommandBuildsTheCommandMessage) {
    backend.scriptAnswer({{kAcknowledgement}});
    EXPECT_EQ(SendCommand(link, kCommandLaunchBootloader), 0);
    EXPECT_EQ(backend.sentSysEx().at(0), (Bytes{0xF0, 0x7D, 0x23, 0x08, 0xF7}));
}

using RequestIdentityTest = ScriptedLinkTest;

TEST_F(RequestIdentityTest, CapturesIdentityAndVersion) {
    backend.scriptAnswer({{IdentityReply("QUORVANE    1.41")}});

    EXPECT_EQ(RequestIdentity(link), 0);

    EXPECT_EQ(backend.sentSysEx().at(0), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    EXPECT_EQ(link.DeviceIdentity(), "QUORVANE    1.41");
    // The version packs its digits as hex nibbles, so 1.41 becomes 0x141.
    EXPECT_EQ(link.FirmwareVersion(), 0x141);
}

TEST_F(RequestIdentityTest, ForgetsTheLastIdentityWhenNothingComesBack) {
    backend.scriptAnswer({{IdentityReply("QUORVANE    1.41")}});
    ASSERT_EQ(RequestIdentity(link), 0);
    std::uint8_t value = 0;
    backend.scriptAnswer({{{0xF0, 0x7D, 0x23, 0x21, 0x02, 0x00, 0x00, 0xF7}}});
    ASSERT_EQ(GetParameter(link, 2, value), 0); // leaves the buffer returned

    EXPECT_EQ(RequestIdentity(link), 0); // the buffer is not re-armed: the old reply counts
    // The zero shows that the buffer was wiped, so the earlier reply cannot be read as an
    // identity. A result of 0 therefore does not prove that an identity was captured.
    EXPECT_EQ(link.ReplyBuffer()[0], 0);
    EXPECT_EQ(link.DeviceIdentity(), "");
    EXPECT_EQ(link.FirmwareVersion(), 0);
}

TEST_F(RequestIdentityTest, ReplyNotFramedAsIdentityGivesZeroButNoIdentity) {
    Bytes reply = IdentityReply("QUORVANE    1.41");
    // Seven header bytes and sixteen characters put F7 at index 23. Moving it to index 24 still
    // ends the message with F7 but breaks the framing that the identity check expects.
    reply[23] = 0x00;
    reply.push_back(0xF7);
    backend.scriptAnswer({{reply}});

    EXPECT_EQ(RequestIdentity(link), 0);

    EXPECT_EQ(link.DeviceIdentity(), "");
    EXPECT_EQ(link.FirmwareVersion(), 0);
}

// The identity request goes out on the buffer that OpenMidi armed: its echo is passed over
// there too, and the board's reply behind it is taken.
TEST_F(RequestIdentityTest, TheRequestComingBackIsNoReply) {
    const Bytes request{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    backend.scriptAnswer({{request, 1ms}});
    EXPECT_EQ(RequestIdentity(link), 1);

    backend.scriptAnswer({{request, 1ms}, {IdentityReply("QUORVANE    1.41"), 20ms}});
    EXPECT_EQ(RequestIdentity(link), 0);
    EXPECT_EQ(link.DeviceIdentity(), "QUORVANE    1.41");
    EXPECT_EQ(link.FirmwareVersion(), 0x141);
}

// One wait of about 110 ms fits under the 200 ms bound; two in a row would not.
TEST_F(RequestIdentityTest, SilentBoardGivesOneAfterOneWait) {
    backend.scriptAnswer({});
    const auto start = Clock::now();
    EXPECT_EQ(RequestIdentity(link), 1);
    // There is no second grace period for the identity request.
    EXPECT_LT(Clock::now() - start, 200ms);
}

TEST_F(RequestIdentityTest, ReplyAfterTheWaitIsMissed) {
    // 150 ms is past the single wait, unlike the 20 ms reply in the echo test above.
    backend.scriptAnswer({{IdentityReply("QUORVANE    1.41"), 150ms}});
    EXPECT_EQ(RequestIdentity(link), 1);
}

} // namespace
} // namespace quorvane
