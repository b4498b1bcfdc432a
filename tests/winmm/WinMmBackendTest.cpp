// The link on Windows: RtMidi's WinMM code over the WinMM stand-in, wired to the simulated board.
#include "BoardSimulator.h"
#include "FirstPorts.h"
#include "NoProgress.h"
#include "RtMidiBackend.h"
#include "WinMmStandIn.h"
#include "firmware/FirmwareUpload.h"
#include "link/DeviceProtocol.h"
#include "link/LinkMessages.h"
#include "sequences/SequenceTransfer.h"
#include "settings/DeviceSettings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace quorvane {
namespace {

namespace winmm = test::winmm;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kBoardIn = "Quorvane MIDI In";
constexpr const char* kBoardOut = "Quorvane MIDI Out";

// The board's interface as the first WinMM device of each direction, beside another one.
class LinkOnWinMm : public ::testing::Test {
protected:
    // Closes the loop: what the link sends to the output device goes to the board, and what the
    // board transmits is delivered to the input device. SetDevices comes first, as SetReceiver
    // looks the output up by name and does nothing when it is absent.
    void SetUp() override {
        winmm::SetDevices({kBoardIn, "Keyboard In"}, {kBoardOut, "Microsoft GS Wavetable Synth"});
        // At this rate a long message of 1000 bytes stays queued for 20 ms, so its header cannot
        // be unprepared the moment midiOutLongMsg returns.
        winmm::SetOutputByteTime(std::chrono::microseconds{20});
        winmm::SetReceiver(
            kBoardOut, [this](std::span<const std::uint8_t> message) { board.receive(message); });
        board.setTransmitter([](std::span<const std::uint8_t> message) {
            winmm::Deliver(kBoardIn, Bytes(message.begin(), message.end()));
        });
    }
    void TearDown() override {
        board.setTransmitter({});
        link.CloseMidi();
        winmm::SetReceiver(kBoardOut, {});
        // Every SysEx byte that reached a started input found a buffer of RtMidi's.
        EXPECT_EQ(winmm::SeenMishaps().lostSysExBytes, 0u);
    }

    sim::BoardSimulator board{{.modelDinWireTime = false}};
    RtMidiBackend backend{"Quorvane"};
    DeviceSettings settings;
    MidiLink link{backend, settings.MidiChannel};
};

TEST_F(LinkOnWinMm, ListsTheDevicesUnderWinMmsOwnNames) {
    const std::string longest = "Thirty-one characters of name!!"; // WinMM keeps 31
    ASSERT_EQ(longest.size(), 31u);
    // The name of 40 characters must come back cut to 31, the second "Twin" must be told apart by
    // a suffix, and the accented letter must come back as the same two UTF-8 bytes.
    winmm::SetDevices({longest + " and more", "Twin", "Twin"}, {"Caf\xC3\xA9 Out"});
    const PortListing inputs = backend.listInputPorts();
    EXPECT_EQ(inputs.count, 3u);
    EXPECT_EQ(inputs.names, (std::vector<std::string>{longest, "Twin", "Twin~2"}));
    EXPECT_EQ(backend.listOutputPorts().names, std::vector<std::string>{"Caf\xC3\xA9 Out"});
}

TEST_F(LinkOnWinMm, RunsTheBoardsExchanges) {
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    EXPECT_EQ(backend.apiName(), "winmm");

    ASSERT_EQ(RequestIdentity(link), 0);
    EXPECT_EQ(link.DeviceIdentity(), "QUORVANE FW 1.41");

    ASSERT_EQ(SetParameter(link, 8, 0x55), 0);
    // Starts at a value other than the one written, so a read that leaves it alone fails the
    // check.
    std::uint8_t read = 0;
    ASSERT_EQ(GetParameter(link, 8, read), 0);
    EXPECT_EQ(read, 0x55);

    SequenceSlots slots;
    SequenceSlot& slot = slots[SlotNumber::Two];
    const std::array<std::uint8_t, 4> header{0xF0, 0x7D, 0x23, 0x26};
    // Builds a SysEx message of 45 bytes: the header at 0 to 3, 40 bytes of body at 4 to 43 and
    // the closing F7 at 44.
    std::copy(header.begin(), header.end(), slot.data.begin());
    std::fill_n(slot.data.begin() + 4, 40, std::uint8_t{0x33});
    slot.data[44] = 0xF7;
    slot.length = 45;
    ASSERT_EQ(SetSequence(slots, SlotNumber::Two, link), 0);
    board.waitIdle();
    // The fetched sequence is compared with the board's own copy, which is read once the board is
    // idle.
    const Bytes stored = board.sequence(2);
    SequenceSlots fetched;
    ASSERT_EQ(GetSequence(fetched, SlotNumber::Two, link), 0);
    EXPECT_EQ(Bytes(fetched[SlotNumber::Two].data.begin(),
                    fetched[SlotNumber::Two].data.begin() + fetched[SlotNumber::Two].length),
              stored);

    // Channel messages go out through midiOutShortMsg.
    board.clearReceived();
    ASSERT_EQ(link.SendControlChange(1, 64), 0);
    board.waitIdle();
    const auto received = board.received();
    ASSERT_EQ(received.size(), 1u);
    // Channels count from 1 but status bytes from 0: channel 1 gives B0, channel 16 gives BF.
    EXPECT_EQ(received[0],
              (Bytes{static_cast<std::uint8_t>(0xB0 + settings.MidiChannel - 1), 1, 64}));
}

TEST_F(LinkOnWinMm, UploadsFirmwareInLongMessagesThatWinMmPlaysOut) {
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    board.enterBootloader();
    FirmwareImage image;
    image.blocks.resize(4);
    // Three of the four blocks are filled, and three messages are expected at the board: the last
    // block, left as resize() made it, must not show up there.
    for (std::size_t i = 0; i < 3; ++i) {
        auto& bytes = image.blocks[i].bytes;
        const std::array<std::uint8_t, 4> start{0xF0, 0x00, 0x21, static_cast<std::uint8_t>(i)};
        std::copy(start.begin(), start.end(), bytes.begin());
        // The fill (10, 11, 12 in hex) and the index in the fourth byte differ from block to
        // block, so swapped or repeated blocks fail the comparison.
        std::fill_n(bytes.begin() + 4, kFirmwareBlockSize - 5, static_cast<std::uint8_t>(0x10 + i));
        bytes[kFirmwareBlockSize - 1] = 0xF7;
    }
    testing::NoProgress progress;
    ASSERT_EQ(UploadFirmware(image, link, progress), 0);
    board.waitIdle();
    const auto messages = board.firmwareMessages();
    ASSERT_EQ(messages.size(), 3u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_TRUE(
            std::equal(messages[i].begin(), messages[i].end(), image.blocks[i].bytes.begin()));
    }
    // RtMidi unprepared each header only once the device had played it.
    EXPECT_GT(winmm::SeenMishaps().stillPlaying, 0u);
}

TEST_F(LinkOnWinMm, AssemblesSysExThatArrivesInSeveralBuffers) {
    std::mutex mutex;
    std::vector<Bytes> arrived;
    ASSERT_EQ(backend.listInputPorts().count, 2u);
    ASSERT_TRUE(backend.openInput(0, [&](std::span<const std::uint8_t> message) {
        const std::lock_guard lock(mutex);
        arrived.emplace_back(message.begin(), message.end());
    }));
    Bytes large(3000, 0x42); // RtMidi's buffers take 1024 bytes each
    large.front() = 0xF0;
    large.back() = 0xF7;
    // Goes over in parts of 1024, 1024 and 952 bytes, which must come out as one message.
    winmm::Deliver(kBoardIn, large);
    winmm::Deliver(kBoardIn, {0x90, 60, 100});
    // Deliver only queues, and closing an input throws away what is still queued, so the test
    // waits before it closes.
    winmm::WaitForDeliveries();
    ASSERT_TRUE(backend.closeInput());
    const std::lock_guard lock(mutex);
    EXPECT_EQ(arrived, (std::vector<Bytes>{large, {0x90, 60, 100}}));
}

// What the user is told when a port does not open: RtMidi reports every refusal alike.
TEST_F(LinkOnWinMm, SaysWhyAPortDidNotOpen) {
    struct Case {
        const char* name;
        winmm::Direction direction;
        const char* device;
        bool unplug;
        const char* told;
    };
    const Case cases[] = {
        {"input in use", winmm::Direction::Input, kBoardIn, false,
         "The MIDI port \"Quorvane MIDI In\" is in use by another program."},
        {"output in use", winmm::Direction::Output, kBoardOut, false,
         "The MIDI port \"Quorvane MIDI Out\" is in use by another program."},
        {"output unplugged", winmm::Direction::Output, kBoardOut, true,
         "The MIDI port \"Quorvane MIDI Out\" is no longer there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces both device lists, which brings back a device unplugged by the case before and
        // ends any hold on one.
        SetUp();
        link.EnumerateMidiPorts();
        ASSERT_EQ(link.MidiPortTable.InputCount, 2u);
        link.SelectedInputPort = 0;
        link.SelectedOutputPort = 0;
        if (c.unplug) {
            // The ports were listed before this, so the selection still says output 0, but index 0
            // now belongs to the synthesizer that moved up.
            winmm::Unplug(c.direction, c.device);
        } else {
            winmm::HoldElsewhere(c.direction, c.device, true);
        }
        EXPECT_EQ(link.OpenMidi(), -1);
        EXPECT_FALSE(link.IsMidiOpen());
        EXPECT_NE(link.OpenProblem().find(c.told), std::string::npos) << link.OpenProblem();
        EXPECT_EQ(OpenFailedMessage(link.OpenProblem()).text,
                  "Unable to open MIDI In and/or Out.\r\n" + link.OpenProblem());
        // The other program lets go: the port opens.
        if (!c.unplug) {
            winmm::HoldElsewhere(c.direction, c.device, false);
            EXPECT_EQ(link.OpenMidi(), 0);
            link.CloseMidi();
        }
    }
}

TEST_F(LinkOnWinMm, RefusesToSendOnceTheInterfaceIsUnplugged) {
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    ASSERT_EQ(RequestIdentity(link), 0);
    // The open handle stays known, but sending on it now gives MMSYSERR_NODRIVER, which has to
    // reach the caller as a failed send.
    winmm::Unplug(winmm::Direction::Output, kBoardOut);
    EXPECT_EQ(link.SendControlChange(1, 64), 1);
    std::uint8_t value = 0;
    EXPECT_NE(GetParameter(link, 8, value), 0);
}

} // namespace
} // namespace quorvane
