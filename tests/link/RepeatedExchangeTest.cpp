// Which exchanges are made again when their window passes without a reply, how often, and what
// becomes of a reply that was only late.
#include "CaseNames.h"
#include "LinkFixture.h"
#include "NoProgress.h"
#include "firmware/FirmwareUpload.h"
#include "link/DeviceProtocol.h"
#include "sequences/SequenceTransfer.h"

#include <functional>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedLinkTest;
using Bytes = testing::ScriptedBackend::Bytes;

// A sequence dump of slot 1 as the board sends it: 517 bytes ending in F7.
Bytes SequenceDump() {
    Bytes dump(kSequenceSize, 0x10);
    dump[0] = kSysExStart;
    dump[1] = kManufacturerId;
    dump[2] = kDeviceId;
    dump[3] = DumpCommand(SlotNumber::One);
    dump.back() = kSysExEnd;
    return dump;
}

const Bytes kParameterValue{0xF0, 0x7D, 0x23, 0x21, 0x02, 0x00, 0x01, 0xF7};
const Bytes kAcknowledgement{0xF0, 0x7D, 0x23, 0x22, 0x02, 0x41, 0xF7};

struct ExchangeCase {
    const char* name;
    std::function<bool(MidiLink&)> exchange; // true when it succeeded
    Bytes reply;                             // the board's answer to the second try
    bool repeated;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RepeatedExchange : public ScriptedLinkTest,
                         public ::testing::WithParamInterface<ExchangeCase> {
protected:
    void SetUp() override {
        ScriptedLinkTest::SetUp();
        link.SetRepeats({2, [this](int attempt) { tries.push_back(attempt); }});
    }
    std::vector<int> tries; // what the link told before each new try
};

// The first try goes unanswered and the second is answered: an exchange that may be repeated
// succeeds on the second try with the same message; the others fail after one.
TEST_P(RepeatedExchange, AnUnansweredTryIsMadeAgainOnlyWhereThatIsHarmless) {
    const ExchangeCase& c = GetParam();
    backend.scriptAnswer({});
    backend.scriptAnswer({{c.reply}});

    EXPECT_EQ(c.exchange(link), c.repeated);

    const std::vector<Bytes> sent = backend.sentSysEx();
    ASSERT_EQ(sent.size(), c.repeated ? 2u : 1u);
    EXPECT_EQ(sent.front(), sent.back());
    EXPECT_EQ(tries, c.repeated ? std::vector<int>{2} : std::vector<int>{});
}

SequenceSlots SlotsWithOneSequence() {
    SequenceSlots slots;
    const Bytes dump = SequenceDump();
    std::copy(dump.begin(), dump.end(), slots[SlotNumber::One].data.begin());
    slots[SlotNumber::One].length = static_cast<std::int32_t>(dump.size());
    return slots;
}

using testing::NoProgress;

FirmwareImage OneBlockImage() {
    FirmwareImage image;
    image.blocks.resize(2);
    const Bytes message{0xF0, 0x7D, 0x21, 0x01, 0xF7};
    std::copy(message.begin(), message.end(), image.blocks.front().bytes.begin());
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, RepeatedExchange,
    ::testing::Values(
        ExchangeCase{"ParameterRead",
                     [](MidiLink& link) {
                         std::uint8_t value = 0;
                         return GetParameter(link, 2, value) == ExchangeDone && value == 1;
                     },
                     kParameterValue, true},
        ExchangeCase{"ParameterWrite",
                     [](MidiLink& link) { return SetParameter(link, 2, 1) == ExchangeDone; },
                     kAcknowledgement, true},
        ExchangeCase{"SequenceFetch",
                     [](MidiLink& link) {
                         SequenceSlots slots;
                         return GetSequence(slots, SlotNumber::One, link) == GetSequenceDone;
                     },
                     SequenceDump(), true},
        ExchangeCase{"SequenceWrite",
                     [](MidiLink& link) {
                         return SetSequence(SlotsWithOneSequence(), SlotNumber::One, link) ==
                                SetSequenceDone;
                     },
                     kAcknowledgement, true},
        ExchangeCase{
            "BoardCommand",
            [](MidiLink& link) { return SendCommand(link, kCommandFactoryReset) == ExchangeDone; },
            kAcknowledgement, false},
        ExchangeCase{"FirmwareBlock",
                     [](MidiLink& link) {
                         NoProgress progress;
                         return UploadFirmware(OneBlockImage(), link, progress) == UploadDone;
                     },
                     Bytes{0xF0, 0x7D, 0x21, 0x01, 0x41, 0xF7}, false}),
    testing::CaseName());

using RepeatLimit = ScriptedLinkTest;

// A board that stays silent is asked 1 + the repeats' times; none, as in the editor, asks once.
// A request the service refuses is not repeated: nothing left, so no window passed.
TEST_F(RepeatLimit, TheRepeatsBoundTheTriesAndARefusedSendIsNotRepeated) {
    struct Case {
        const char* name;
        int repeats;
        bool refuseSend;
        std::vector<int> tries;
        std::size_t sent;
    };
    const std::vector<Case> cases{
        {"Editor", 0, false, {}, 1},
        {"TwoRepeats", 2, false, {2, 3}, 3},
        {"Refused", 2, true, {}, 0},
    };
    for (const Case& c : cases) {
        testing::ScriptedBackend silent;
        silent.refuseSend = c.refuseSend;
        DeviceSettings channel;
        MidiLink silentLink{silent, channel.MidiChannel};
        ASSERT_TRUE(testing::OpenFirstPorts(silentLink)) << c.name;
        std::vector<int> tries;
        silentLink.SetRepeats({c.repeats, [&tries](int attempt) { tries.push_back(attempt); }});
        std::uint8_t value = 0;
        EXPECT_EQ(GetParameter(silentLink, 2, value), ExchangeNoReply) << c.name;
        EXPECT_EQ(tries, c.tries) << c.name;
        EXPECT_EQ(silent.sentSysEx().size(), c.sent) << c.name;
    }
}

// The first try's reply comes, but only after its window; the second try's own reply comes
// after that one, and before the reply to the next exchange would. The exchange keeps the first
// reply, and the second is dropped instead of answering the next exchange, which gets its own.
// Every delay keeps at least 100 ms from the window it must fall in or out of (400 ms each
// here), for a busy machine.
TEST(RepeatedExchangeLateReply, TheOtherTrysReplyDoesNotAnswerTheNextExchange) {
    testing::ScriptedBackend backend;
    DeviceSettings settings;
    LinkTiming timing;
    timing.replyGrace = 400ms;
    MidiLink link{backend, settings.MidiChannel, timing};
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    link.SetRepeats({2, {}});
    const Bytes nextValue{0xF0, 0x7D, 0x23, 0x21, 0x03, 0x00, 0x07, 0xF7};
    // The first try's window ends at ~410 ms, the second's at ~820 ms: the first reply comes in
    // the middle of the second window, at 700 ms. The second try's reply comes at ~910 ms, in the
    // middle of the 400 ms that the exchange then waits for it (until ~1100 ms).
    backend.scriptAnswer({{kParameterValue, 700ms}});
    backend.scriptAnswer({{kParameterValue, 500ms}});
    backend.scriptAnswer({{nextValue, 300ms}});

    std::uint8_t value = 0;
    ASSERT_EQ(GetParameter(link, 2, value), ExchangeDone);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(GetParameter(link, 3, value), ExchangeDone);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(backend.sentSysEx().size(), 3u);
}

} // namespace
} // namespace quorvane
