// The stand-in's own rules, where a fault in it would let a fault of the code above it through.
#include "WinMmStandIn.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace quorvane {
namespace {

namespace winmm = test::winmm;

// A header over `bytes`, as a program hands one to WinMM.
struct Header {
    // The header points at the vector's heap storage, which a move hands over whole, so a moved
    // Header still points at its own bytes. A copy would point at the original's.
    explicit Header(std::vector<char> data) : bytes(std::move(data)) {
        header.lpData = bytes.data();
        header.dwBufferLength = static_cast<DWORD>(bytes.size());
    }
    std::vector<char> bytes;
    MIDIHDR header{};
};

struct Rule {
    const char* name;
    // Only the last call's result comes back. A step that fails on the way there shows only
    // through a wrong final answer.
    std::function<MMRESULT()> breakIt; // the call that the rule answers, after what leads to it
    MMRESULT answer;
};

class StandInRules : public ::testing::Test {
protected:
    void SetUp() override {
        // SetDevices wants no device open, so a second SetUp needs a TearDown before it. The fresh
        // list also brings back an output that a rule unplugged.
        winmm::SetDevices({"In"}, {"Out"});
        ASSERT_EQ(midiInOpen(&input, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutOpen(&output, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    }
    void TearDown() override {
        // Reset comes before close, because a close with buffers or messages still queued answers
        // MIDIERR_STILLPLAYING and leaves the device open.
        midiInReset(input);
        midiInClose(input);
        midiOutReset(output);
        midiOutClose(output);
    }

    HMIDIIN input = nullptr;
    HMIDIOUT output = nullptr;
    Header sysEx{{'\xF0', 0x7D, '\xF7'}};
};

TEST_F(StandInRules, AnswerWhatAProgramGetsWrong) {
    // At ten seconds a byte the three-byte message would take 30 seconds, so its header is still
    // queued when the rule's last call asks about it.
    winmm::SetOutputByteTime(std::chrono::seconds{10}); // still playing throughout
    const Rule rules[] = {
        {"a device opens once",
         [&] {
             HMIDIIN second = nullptr;
             return midiInOpen(&second, 0, 0, 0, CALLBACK_NULL);
         },
         MMSYSERR_ALLOCATED},
        {"a device number past the last",
         [&] {
             HMIDIOUT other = nullptr;
             return midiOutOpen(&other, 1, 0, 0, CALLBACK_NULL);
         },
         MMSYSERR_BADDEVICEID},
        {"a long message needs a prepared header",
         [&] { return midiOutLongMsg(output, &sysEx.header, sizeof(MIDIHDR)); },
         MIDIERR_UNPREPARED},
        {"a header cannot be unprepared while it plays",
         [&] {
             midiOutPrepareHeader(output, &sysEx.header, sizeof(MIDIHDR));
             midiOutLongMsg(output, &sysEx.header, sizeof(MIDIHDR));
             return midiOutUnprepareHeader(output, &sysEx.header, sizeof(MIDIHDR));
         },
         MIDIERR_STILLPLAYING},
        {"an output closes only once its messages have played",
         [&] {
             midiOutPrepareHeader(output, &sysEx.header, sizeof(MIDIHDR));
             midiOutLongMsg(output, &sysEx.header, sizeof(MIDIHDR));
             return midiOutClose(output);
         },
         MIDIERR_STILLPLAYING},
        {"an input buffer is added once",
         [&] {
             midiInPrepareHeader(input, &sysEx.header, sizeof(MIDIHDR));
             midiInAddBuffer(input, &sysEx.header, sizeof(MIDIHDR));
             return midiInAddBuffer(input, &sysEx.header, sizeof(MIDIHDR));
         },
         MIDIERR_STILLPLAYING},
        {"an input closes only once its buffers are back",
         [&] {
             midiInPrepareHeader(input, &sysEx.header, sizeof(MIDIHDR));
             midiInAddBuffer(input, &sysEx.header, sizeof(MIDIHDR));
             return midiInClose(input);
         },
         MIDIERR_STILLPLAYING},
        {"an unplugged device's handle",
         [&] {
             winmm::Unplug(winmm::Direction::Output, "Out");
             // The status sits in the lowest byte: 0x90, then 0x3C and 0x40, a note-on for note 60
             // at velocity 64.
             return midiOutShortMsg(output, 0x403C90);
         },
         MMSYSERR_NODRIVER},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.name);
        // The reset in here has to take the header out of the queue before the next line replaces
        // the bytes it points to. On the first pass it closes what the framework's own SetUp
        // opened.
        TearDown();
        sysEx = Header{{'\xF0', 0x7D, '\xF7'}};
        SetUp();
        EXPECT_EQ(rule.breakIt(), rule.answer);
    }
    // The byte time is set apart from the device list, so neither SetUp nor TearDown puts it back.
    winmm::SetOutputByteTime(std::chrono::microseconds{0});
}

// Input arrives on the stand-in's thread, a SysEx message in as many buffers as it takes, each
// handed back done with the bytes it holds; a reset hands the rest back empty.
TEST_F(StandInRules, HandsInputBackInTheProgramsBuffersOnItsOwnThread) {
    struct Seen {
        std::atomic<int> longData{0};
        std::atomic<bool> onOtherThread{false};
        std::thread::id caller = std::this_thread::get_id();
        std::vector<DWORD> recorded;
    } seen;
    // Having no captures, the lambda converts to the plain function pointer that WinMM takes; its
    // state arrives through the instance value given at opening.
    const auto callback = [](HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR) {
        auto& seen = *reinterpret_cast<Seen*>(instance);
        if (message == MIM_LONGDATA) {
            seen.recorded.push_back(reinterpret_cast<MIDIHDR*>(param1)->dwBytesRecorded);
            seen.onOtherThread = std::this_thread::get_id() != seen.caller;
            ++seen.longData;
        }
    };
    // SetUp opened the input without a callback, and a device opens only once, so it must be
    // closed before it can be opened with one.
    TearDown();
    winmm::SetDevices({"In"}, {"Out"});
    ASSERT_EQ(midiInOpen(&input, 0, reinterpret_cast<DWORD_PTR>(+callback),
                         reinterpret_cast<DWORD_PTR>(&seen), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<Header> buffers;
    for (int i = 0; i < 3; ++i) {
        // With four bytes each, the six-byte message below fills the first buffer, puts two bytes
        // in the second and leaves the third queued.
        buffers.emplace_back(std::vector<char>(4));
    }
    for (Header& buffer : buffers) {
        buffer.header.lpData = buffer.bytes.data();
        // Preparing and queueing wait until the vector has its final size, since growth would move
        // headers whose addresses WinMM already holds.
        ASSERT_EQ(midiInPrepareHeader(input, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiInAddBuffer(input, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(midiInStart(input), MMSYSERR_NOERROR);
    winmm::Deliver("In", {0xF0, 1, 2, 3, 4, 0xF7});
    winmm::WaitForDeliveries();
    EXPECT_EQ(seen.longData, 2);
    EXPECT_TRUE(seen.onOtherThread);
    EXPECT_EQ(buffers[0].header.dwFlags, DWORD{MHDR_PREPARED | MHDR_DONE});
    EXPECT_EQ(buffers[2].header.dwFlags, DWORD{MHDR_PREPARED | MHDR_INQUEUE});
    ASSERT_EQ(midiInReset(input), MMSYSERR_NOERROR);
    // The third buffer comes back with nothing recorded, hence the 0 after 4 and 2. There is no
    // wait here, so the callback must have run by the time the reset returns.
    EXPECT_EQ(seen.recorded, (std::vector<DWORD>{4, 2, 0}));
    EXPECT_EQ(buffers[2].header.dwFlags, DWORD{MHDR_PREPARED | MHDR_DONE});
    EXPECT_EQ(midiInClose(input), MMSYSERR_NOERROR);
    input = nullptr;
    // TearDown closes both handles again, so the output, closed at the start of this test, is
    // given an open one.
    ASSERT_EQ(midiOutOpen(&output, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
}

} // namespace
} // namespace quorvane
