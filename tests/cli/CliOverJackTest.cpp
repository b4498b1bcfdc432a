// The installed way of using the tool: the quorvane-cli program on a private JACK server with the
// simulator program, as a backup or upgrade script would run it. What only real processes show:
// the automatic port choice on real port names, messages that reach the board before the
// program exits, the exit statuses and the hex log.
#include "CliProgram.h"
#include "ExitCodes.h"
#include "IgnoredByThreadSanitizer.h"
#include "LateReader.h"
#include "Scene.h"
#include "TempFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quorvane::cli {
namespace {

using e2e::Scene;
using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One run of a live subcommand to a port chosen by name, and the last message it sends.
struct FinalMessage {
    std::vector<std::string> args;
    std::vector<std::uint8_t> bytes;
};

// Run `run` sends a message that no other run sends: the channel and the value tell the runs
// apart, and the subcommand takes turns among cc, bend and note (whose note off is the last).
FinalMessage FinalMessageOfRun(int run, const std::string& port) {
    const int channel = run % 16;
    const int value = run / 16 % 128;
    const std::string v = std::to_string(value);
    const auto with = [&](std::vector<std::string> command, int status, int data1, int data2) {
        command.insert(command.begin(), {"--port", port});
        command.insert(command.end(), {"--channel", std::to_string(channel + 1)});
        return FinalMessage{command,
                            {static_cast<std::uint8_t>(status + channel),
                             static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2)}};
    };
    switch (run % 3) {
    case 0:
        return with({"cc", "74", v}, 0xB0, 74, value);
    case 1:
        return with({"bend", v}, 0xE0, value, 0);
    default:
        return with({"note", v, "100", "--off-after", "1"}, 0x90, value, 0);
    }
}

class CliOverJack : public ::testing::Test {
protected:
    explicit CliOverJack(std::vector<std::string> simulatorOptions = {"--verbose"})
        : scene_(std::move(simulatorOptions)) {}

    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(scene_.start(failure)) << failure;
    }

    // Runs the program and checks its status; its output for further checks.
    ProgramRun Expect(int status, const std::vector<std::string>& args) {
        const ProgramRun run = RunCliProgram(args);
        EXPECT_EQ(run.status, status) << args.front() << "\nstdout:\n"
                                      << run.out << "stderr:\n"
                                      << run.err;
        return run;
    }

    // Whether the simulator reports having received a message that starts with `hex`.
    bool BoardReceived(const std::string& hex) {
        return scene_.simulator.process()
            .waitForLine([&](const std::string& line) { return line.rfind("in: " + hex, 0) == 0; },
                         5s)
            .has_value();
    }

    Scene scene_;
    test::TempFolder folder_;
};

TEST_F(CliOverJack, BackupAndRestoreEverythingFromAScript) {
    const ProgramRun ports = Expect(ExitOk, {"ports"});
    EXPECT_TRUE(Contains(ports.out, "  0  " + e2e::ListedName(scene_.simulator.out))) << ports.out;
    EXPECT_EQ(Expect(ExitOk, {"identify"}).out, "Identity: [QUORVANE FW 1.41]\nFirmware: 1.41\n");

    // Settings: back up, change the board, restore, and read the same values again.
    const std::string backup = folder_.Path("backup.ini");
    Expect(ExitOk, {"settings", "get", "--ini", backup});
    const std::string before = Expect(ExitOk, {"settings", "get"}).out;
    const std::string changed = folder_.Path("changed.ini");
    test::WriteText(changed, "[MAIN_SETTINGS]\r\nMidiChannel=7\r\nMidiDelay=99\r\n"
                             "MidiNotePrioity=3\r\nArpGateTime=0\r\n");
    Expect(ExitOk, {"settings", "put", changed});
    const std::string during = Expect(ExitOk, {"-q", "settings", "get"}).out;
    EXPECT_TRUE(Contains(during, "MIDI channel            7\n")) << during;
    EXPECT_EQ(Expect(ExitOk, {"settings", "put", backup}).out,
              "All values successfully written.\n");
    EXPECT_EQ(Expect(ExitOk, {"settings", "get"}).out, before);

    // DAC assignments.
    Expect(ExitOk, {"dac", "put", "--pitchbend", "0", "--modwheel", "1", "--velocity", "2",
                    "--manual1", "3", "--manual2", "4", "--range", "5"});
    const std::string dac = Expect(ExitOk, {"-q", "dac", "get"}).out;
    EXPECT_TRUE(Contains(dac, "Manual Control 2    4    DAC4 (n/c)\nRange (Semitones)   5\n"))
        << dac;

    // Sequences: the board's sequence 1 goes to sequence 2 through a file.
    const std::string sequence = folder_.Path("seq1.syx");
    EXPECT_EQ(Expect(ExitOk, {"sequence", "get", "1", sequence}).out,
              "Sequence 1 read successfully and saved to " + sequence + ".\n");
    EXPECT_EQ(Expect(ExitOk, {"sequence", "put", "2", sequence}).out, "Sequence 2 written OK.\n");
    const std::string copy = folder_.Path("seq2.syx");
    Expect(ExitOk, {"sequence", "get", "2", copy});
    test::Bytes expected = test::ReadBytes(sequence);
    ASSERT_GT(expected.size(), 4U);
    expected[3] = 0x26;
    EXPECT_EQ(test::ReadBytes(copy), expected);

    // Live messages reach the board although the program ends right after sending them.
    Expect(ExitOk, {"cc", "74", "100", "--channel", "2"});
    EXPECT_TRUE(BoardReceived("B1 4A 64"));
    Expect(ExitOk, {"bend", "0"});
    EXPECT_TRUE(BoardReceived("E0 00 00"));
    Expect(ExitOk, {"note", "60", "100", "--off-after", "20"});
    EXPECT_TRUE(BoardReceived("90 3C 64"));
    EXPECT_TRUE(BoardReceived("90 3C 00"));

    Expect(ExitOk, {"factory-reset"});
    EXPECT_TRUE(BoardReceived("F0 7D 23 09 F7"));
}

// The program closes its ports right after its last message and exits: that message must have
// left by then. Its receiver reads late in each cycle, so that a port closed as soon as the
// service has taken the message loses it. What a busy machine does is not held against the
// program: a run during which the server reported an xrun, or the receiver read after its
// cycle's end, may lose its message whatever the program does, and a server that answers too
// slowly lets a run fail to open its ports; such runs are not counted, and runs go on until 60
// have counted or 240 have run. A program that closes too early loses the message in most runs,
// so 20 counted runs, which a machine busy with other builds still gives, show it as well. Under
// ThreadSanitizer the instrumented program takes a second to start, during which a busy machine's
// server reports xruns in most runs: too few count to judge, and the closing path is the one that
// the link's closing test checks there.
TEST_F(CliOverJack, TheLastMessageBeforeExitIsNeverLost) {
#if defined(QUORVANE_THREAD_SANITIZER)
    GTEST_SKIP() << "too few runs count under ThreadSanitizer";
#endif
    constexpr std::size_t kCountedRuns = 60;
    constexpr std::size_t kFewestCountedRuns = 20;
    constexpr int kMostRuns = 240;
    const e2e::LateReader reader;
    ASSERT_TRUE(reader.running());
    const e2e::XrunCounter xruns;
    ASSERT_TRUE(xruns.connected());

    std::vector<std::vector<std::uint8_t>> expected;
    int run = 0;
    for (; expected.size() < kCountedRuns && run < kMostRuns; ++run) {
        const FinalMessage message = FinalMessageOfRun(run, reader.name());
        const int xrunsBefore = xruns.count();
        const int lateBefore = reader.lateCycles();
        const ProgramRun program = RunCliProgram(message.args);
        ASSERT_TRUE(program.status == ExitOk || program.status == ExitPort)
            << "run " << run << " ended with " << program.status << ":\n"
            << program.err;
        if (program.status == ExitOk && xruns.count() == xrunsBefore &&
            reader.lateCycles() == lateBefore) {
            expected.push_back(message.bytes);
        }
    }

    const auto lost = reader.missing(expected);
    EXPECT_GE(expected.size(), kFewestCountedRuns) << "of " << run << " runs";
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << expected.size()
                              << " runs lost their last message: "
                              << ::testing::PrintToString(lost);
    RecordProperty("runs_not_counted", std::to_string(run - expected.size()));
}

// A through port sends every request back and has no board behind it: the tool says that it
// found no board, and writes no file.
TEST_F(CliOverJack, AThroughPortIsNoBoard) {
    e2e::ThroughProgram through;
    std::string failure;
    ASSERT_TRUE(through.start(failure)) << failure;
    const std::string notFound = "Quorvane not found (could not read the version number).";

    const ProgramRun identified = Expect(ExitNoBoard, {"--port", "Midi Through", "identify"});
    EXPECT_EQ(identified.out, "");
    EXPECT_TRUE(Contains(identified.err, notFound)) << identified.err;

    const std::string file = folder_.Path("seq1.syx");
    const ProgramRun fetched =
        Expect(ExitNoBoard, {"--port", "Midi Through", "sequence", "get", "1", file});
    EXPECT_TRUE(Contains(fetched.err, notFound)) << fetched.err;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_GT(through.passed(), 0U) << "nothing came back through the port";
}

// A server frozen in the middle of a command (kill -STOP) leaves the note's end unsent: the
// program says so and exits with the board's status within seconds, rather than waiting for the
// server in the closing of its ports and clients for as long as it stays frozen.
TEST_F(CliOverJack, AFrozenServerEndsTheCommandWithinSeconds) {
    std::thread freezer([this] {
        if (BoardReceived("90 3C 05")) {
            scene_.server.freeze();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunCliProgram({"note", "60", "5", "--off-after", "2000"});
    const auto took = std::chrono::steady_clock::now() - start;
    freezer.join();
    scene_.server.thaw();
    EXPECT_EQ(run.status, ExitBoard) << run.err;
    // The note lasts 2 s; the rest is a wide margin for a busy machine and a sanitizer.
    EXPECT_LT(took, 10s);
}

TEST_F(CliOverJack, FirmwareUpgradeThroughTheBootloader) {
    test::Bytes upgrade;
    for (std::uint8_t i = 0; i < 4; ++i) {
        const test::Bytes message{0xF0, 0x7D, 0x21, i, 0x11, 0x22, 0x33, 0xF7};
        upgrade.insert(upgrade.end(), message.begin(), message.end());
    }
    const std::string file = folder_.Path("upgrade.syx");
    test::WriteBytes(file, upgrade);

    Expect(ExitOk, {"bootloader"});
    const ProgramRun upload = Expect(ExitOk, {"firmware", "upload", file});
    EXPECT_EQ(upload.out, "Success! \n");
    EXPECT_TRUE(Contains(upload.err, "4 messages sent")) << upload.err;
    EXPECT_TRUE(BoardReceived("F0 7D 21 03 11 22 33 F7"));
}

TEST_F(CliOverJack, VerboseLogAndPortChoiceByName) {
    const ProgramRun run = Expect(ExitOk, {"--verbose", "--port", "board sim", "identify"});
    EXPECT_TRUE(Contains(run.err, " ms  -> F0 7E 7F 06 01 F7\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, " ms  <- F0 7E 7F 06 02 7D 23 ")) << run.err;

    const ProgramRun missing = Expect(ExitPort, {"--port", "no such port", "identify"});
    EXPECT_TRUE(Contains(missing.err, "No input port name contains \"no such port\".\n"))
        << missing.err;
    EXPECT_TRUE(Contains(missing.err, e2e::ListedName(scene_.simulator.in))) << missing.err;
}

// A named service is used alone: with the board on JACK and no ALSA sequencer on the machine,
// asking for ALSA finds no ports rather than the board on JACK.
TEST_F(CliOverJack, TheChosenMidiServiceIsUsedAlone) {
    if (access("/dev/snd/seq", F_OK) == 0) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    const ProgramRun alsa = Expect(ExitPort, {"--api", "alsa", "identify"});
    EXPECT_EQ(alsa.err, "No MIDI interfaces found\n");
    Expect(ExitOk, {"--api", "jack", "identify"});
}

class CliWithSilentBoard : public CliOverJack {
protected:
    CliWithSilentBoard() : CliOverJack({"--silent"}) {}
};

TEST_F(CliWithSilentBoard, BoardNotFoundAndUploadFails) {
    const ProgramRun identify = Expect(ExitNoBoard, {"identify"});
    EXPECT_EQ(identify.err, "Quorvane not found (could not read the version number).\n"
                            "Reset the MIDI Interface and/or synth\n");
    const std::string file = folder_.Path("upgrade.syx");
    test::WriteBytes(file, {0xF0, 0x7D, 0x21, 0x00, 0xF7, 0xF0, 0x7D, 0x21, 0x01, 0xF7});
    const ProgramRun upload = Expect(ExitBoard, {"-q", "firmware", "upload", file});
    EXPECT_EQ(upload.err, "Burn failed. Did you enable bootloader?\n");
}

class CliWithNakBoard : public CliOverJack {
protected:
    CliWithNakBoard() : CliOverJack({"--no-ack"}) {}
};

TEST_F(CliWithNakBoard, WritesAndCommandsFail) {
    const std::string file = folder_.Path("settings.ini");
    test::WriteText(file, "[MAIN_SETTINGS]\r\nMidiChannel=3\r\n");
    EXPECT_EQ(Expect(ExitBoard, {"settings", "put", file}).err,
              "One or more values not written.\n");
    EXPECT_EQ(Expect(ExitBoard, {"bootloader"}).err, "Quorvane did not acknowledge command .\n");
}

} // namespace
} // namespace quorvane::cli
