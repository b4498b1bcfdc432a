// The command-line tool on Windows, in-process: RtMidi's WinMM code over the WinMM stand-in,
// wired to the simulated board.
#include "BoardSimulator.h"
#include "ExitCodes.h"
#include "RtMidiBackend.h"
#include "TempFolder.h"
#include "Tool.h"
#include "WinMmStandIn.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace quorvane::cli {
namespace {

namespace winmm = test::winmm;
using Bytes = std::vector<std::uint8_t>;

// Each name both creates a device and finds it again for the receiver, deliveries and holds. Both
// are shorter than 31 characters, so WinMM lists them whole.
constexpr const char* kBoardIn = "Quorvane MIDI In";
constexpr const char* kBoardOut = "Quorvane MIDI Out";

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Joins the tool and the board in a loop: what the tool sends to the output device goes to the
// board, and what the board transmits arrives on the input device.
class ToolOnWinMm : public ::testing::Test {
protected:
    void SetUp() override {
        winmm::SetDevices({kBoardIn}, {kBoardOut});
        // An eight-byte message keeps its header in use for 160 microseconds, so the sending code
        // meets headers that are not done at once.
        winmm::SetOutputByteTime(std::chrono::microseconds{20});
        winmm::SetReceiver(
            kBoardOut, [this](std::span<const std::uint8_t> message) { board.receive(message); });
        board.setTransmitter([](std::span<const std::uint8_t> message) {
            winmm::Deliver(kBoardIn, Bytes(message.begin(), message.end()));
        });
    }
    void TearDown() override {
        // Both links are cut before the fixture's members are destroyed, as the receiver holds a
        // pointer to this fixture.
        board.setTransmitter({});
        winmm::SetReceiver(kBoardOut, {});
        // Zero means the input had a buffer queued whenever SysEx arrived. The stillPlaying count
        // is left out, since such answers are expected while sending.
        EXPECT_EQ(winmm::SeenMishaps().lostSysExBytes, 0u);
    }

    // One run of the tool, as the program runs it: on the service RtMidi opens, WinMM here.
    ToolRun Run(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        // The program's name takes the first place, as in argv, so callers pass only the arguments
        // proper.
        args.insert(args.begin(), "quorvane-cli");
        const BackendFactory makeBackend = [](rtmidi::MidiApiChoice api) {
            return std::make_unique<RtMidiBackend>("Quorvane CLI", api);
        };
        const int status = RunTool(args, makeBackend, console);
        return {status, out.str(), err.str()};
    }

    sim::BoardSimulator board{{.modelDinWireTime = false}};
    test::TempFolder folder;
};

TEST_F(ToolOnWinMm, ListsTheWinMmDevices) {
    const ToolRun run = Run({"ports"});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_EQ(run.out, "MIDI Input Devices:\n  0  Quorvane MIDI In\n"
                       "MIDI Output Devices:\n  0  Quorvane MIDI Out\n");
}

TEST_F(ToolOnWinMm, SaysOnlyItsOwnWordsWhenWindowsHasNoMidiDevices) {
    winmm::SetDevices({}, {});
    std::ostringstream stray;
    // Run captures only what goes through the Console, so text written straight to std::cerr needs
    // its own buffer. The old one is put back before the checks, and before the stray stream goes
    // away.
    std::streambuf* const saved = std::cerr.rdbuf(stray.rdbuf());
    const ToolRun run = Run({"ports"});
    std::cerr.rdbuf(saved);
    EXPECT_EQ(run.status, ExitPort);
    EXPECT_EQ(run.out, "No MIDI interfaces found\n");
    EXPECT_EQ(stray.str(), ""); // RtMidi warns of the missing devices there
}

TEST_F(ToolOnWinMm, BacksUpAndRestoresTheBoardAndUploadsFirmware) {
    const ToolRun identify = Run({"identify"});
    EXPECT_EQ(identify.status, ExitOk) << identify.err;
    EXPECT_NE(identify.out.find("QUORVANE FW 1.41"), std::string::npos) << identify.out;

    board.setParameter(8, 0x22);
    const std::string settings = folder.Path("board.ini");
    const ToolRun get = Run({"settings", "get", "--ini", settings});
    EXPECT_EQ(get.status, ExitOk) << get.err;
    // Clearing the parameter after the backup means that only the restore can bring 0x22 back.
    board.setParameter(8, 0x00);
    const ToolRun put = Run({"settings", "put", settings});
    EXPECT_EQ(put.status, ExitOk) << put.err;
    board.waitIdle();
    EXPECT_EQ(board.parameter(8), 0x22);

    const Bytes dump{0xF0, 0x7D, 0x23, 0x25, 0x10, 0x20, 0x30, 0xF7};
    board.setSequence(2, dump);
    const std::string sequence = folder.Path("seq.syx");
    EXPECT_EQ(Run({"sequence", "get", "2", sequence}).status, ExitOk);
    EXPECT_EQ(Run({"sequence", "put", "1", sequence}).status, ExitOk);
    board.waitIdle();
    // Read from slot 2 and written to slot 1, the dump comes back the same but for its fourth
    // byte, 0x25 before and 0x23 now.
    EXPECT_EQ(board.sequence(1), (Bytes{0xF0, 0x7D, 0x23, 0x23, 0x10, 0x20, 0x30, 0xF7}));

    Bytes upgrade;
    // Three seven-byte messages, numbered 0 to 2 in their fourth byte, make one 21-byte file. The
    // board must count them as three separate messages at the end.
    for (std::uint8_t i = 0; i < 3; ++i) {
        const Bytes message{0xF0, 0x7D, 0x21, i, 0x01, 0x02, 0xF7};
        upgrade.insert(upgrade.end(), message.begin(), message.end());
    }
    const std::string file = folder.Path("upgrade.syx");
    test::WriteBytes(file, upgrade);
    EXPECT_EQ(Run({"bootloader"}).status, ExitOk);
    board.waitIdle();
    // The upload below relies on this state, so the test stops here if the board has not reached
    // it.
    ASSERT_TRUE(board.inBootloader());
    const ToolRun upload = Run({"firmware", "upload", file});
    EXPECT_EQ(upload.status, ExitOk) << upload.err;
    board.waitIdle();
    EXPECT_EQ(board.firmwareMessages().size(), 3u);
}

TEST_F(ToolOnWinMm, RefusesAPortThatAnotherProgramHolds) {
    // Only the input is held. The output stays free, yet the last check demands that nothing was
    // sent to the board through it.
    winmm::HoldElsewhere(winmm::Direction::Input, kBoardIn, true);
    const ToolRun run = Run({"identify"});
    EXPECT_EQ(run.status, ExitPort);
    // A result of 0 from rfind with position 0 means the text starts with this sentence.
    EXPECT_EQ(run.err.rfind("Unable to open MIDI In and/or Out.", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("is in use by another program"), std::string::npos) << run.err;
    EXPECT_TRUE(board.received().empty());
}

} // namespace
} // namespace quorvane::cli
