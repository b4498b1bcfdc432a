/*
 * Runs the link and the protocol calls end to end against a simulated board instead of scripted
 * answers. Requests pass from the link through the loopback backend to the board and its replies
 * come back the same way, so written values can be read back and faults switched on at the board
 * itself. Where no reply marks the end of an exchange, the tests call waitIdle() before they look
 * at the board or go on.
 */
#include "BoardSimulator.h"
#include "FirstPorts.h"
#include "LoopbackBackend.h"
#include "link/DeviceProtocol.h"
#include "settings/DeviceSettings.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole link over the loopback service to the simulated board.
class LinkWithSimulator : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testing::OpenFirstPorts(link)); }

    // Declaration order matters: the backend is built on the board, and the link on the backend
    // and the settings. Destruction runs in reverse, so the link goes before the things it was
    // built on.
    sim::BoardSimulator board;
    LoopbackBackend backend{board};
    DeviceSettings settings;
    MidiLink link{backend, settings.MidiChannel};
};

TEST_F(LinkWithSimulator, IdentifiesTheBoard) {
    ASSERT_EQ(RequestIdentity(link), 0);
    EXPECT_EQ(link.DeviceIdentity().size(), kIdentityLength);
    EXPECT_EQ(link.DeviceIdentity().substr(12), "1.41");
    EXPECT_EQ(link.FirmwareVersion(), 0x141);
}

TEST_F(LinkWithSimulator, ReadsTheBoardDefaultsOfTheSettingsRecord) {
    const DeviceSettings defaults;
    // The channel is the one value that differs between record and board: the record counts from
    // 1, the board from 0.
    const std::pair<std::uint8_t, std::uint8_t> expected[] = {
        {2, defaults.ClockStartMode},    {3, defaults.ArpEndNotes},
        {4, defaults.ArpGateTime},       {5, defaults.SequenceTie},
        {6, defaults.MidiChannel - 1},   {7, defaults.MidiClockRate},
        {8, defaults.MidiDelay},         {9, defaults.ArpDownMode},
        {10, defaults.SequenceStopMode}, {12, defaults.PitchbendDac},
        {13, defaults.ModWheelDac},      {14, defaults.VelocityDac},
        {15, defaults.Manual1Dac},       {16, defaults.Manual2Dac},
        {17, defaults.NotePriority}};
    for (const auto& [number, value] : expected) {
        SCOPED_TRACE(int{number});
        std::uint8_t read = 0xEE;
        ASSERT_EQ(GetParameter(link, number, read), 0);
        EXPECT_EQ(read, value);
    }
}

TEST_F(LinkWithSimulator, WritesReadBackAndFactoryResetRestores) {
    ASSERT_EQ(SetParameter(link, 8, 0xA5), 0);
    std::uint8_t read = 0;
    ASSERT_EQ(GetParameter(link, 8, read), 0);
    EXPECT_EQ(read, 0xA5);

    ASSERT_EQ(SendCommand(link, kCommandFactoryReset), 0);
    ASSERT_EQ(GetParameter(link, 8, read), 0);
    // 10 is the board's default for parameter 8, back in place of 0xA5.
    EXPECT_EQ(read, 10);

    const auto received = board.received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], (Bytes{0xF0, 0x7D, 0x23, 0x22, 0x08, 0x0A, 0x05, 0xF7}));
    EXPECT_EQ(received[1], (Bytes{0xF0, 0x7D, 0x23, 0x21, 0x08, 0xF7}));
}

TEST_F(LinkWithSimulator, ExchangesSurviveUnrelatedTraffic) {
    board.setFaults({.unrelatedTraffic = true});
    for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{127}, std::uint8_t{64}}) {
        ASSERT_EQ(SetParameter(link, 8, value), 0);
        std::uint8_t read = 0xEE;
        ASSERT_EQ(GetParameter(link, 8, read), 0);
        EXPECT_EQ(read, value);
    }
}

// Without acknowledgements a read still succeeds, because its reply carries the value itself,
// while a write gives 4, the code for a reply that is not an acknowledgement, and not the 3 that
// stands for silence.
TEST_F(LinkWithSimulator, FaultsBecomeResultCodes) {
    struct Case {
        const char* name;
        sim::Faults faults;
        int getResult;
        int setResult;
    };
    // Late by far more than the link's 110 ms wait, which a sanitizer and a loaded machine
    // stretch.
    for (const Case& c : {Case{"silent", {.silent = true}, 3, 3},
                          Case{"late", {.lateBy = std::chrono::milliseconds(1000)}, 3, 3},
                          Case{"noAck", {.noAcknowledgement = true}, 0, 4}}) {
        SCOPED_TRACE(c.name);
        board.setFaults(c.faults);
        std::uint8_t read = 0xEE;
        EXPECT_EQ(GetParameter(link, 3, read), c.getResult);
        // A late answer still lands in the armed buffer; let it come before the next request.
        board.waitIdle();
        EXPECT_EQ(SetParameter(link, 3, 1), c.setResult);
        board.waitIdle();
        board.setFaults({});
    }
}

TEST_F(LinkWithSimulator, ChannelMessagesReachTheBoard) {
    settings.MidiChannel = 3;
    ASSERT_EQ(link.SendControlChange(71, 20), 0);
    ASSERT_EQ(link.SendPitchBend(8192), 0);
    // These messages get no reply to wait for, so the board must finish its work before its log is
    // read.
    board.waitIdle();
    const auto received = board.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (Bytes{0xB2, 71, 20}));
    EXPECT_EQ(received[1], (Bytes{0xE2, 0x00, 0x40}));
}

TEST_F(LinkWithSimulator, ClosedLinkNoLongerReachesTheBoard) {
    link.CloseMidi();
    EXPECT_EQ(link.SendNoteOn(60, 100), 1);
    std::uint8_t read = 0;
    EXPECT_EQ(GetParameter(link, 2, read), 2);
    board.waitIdle();
    // The empty log also shows that opening the link in SetUp() sent the board nothing.
    EXPECT_TRUE(board.received().empty());
}

} // namespace
} // namespace quorvane
