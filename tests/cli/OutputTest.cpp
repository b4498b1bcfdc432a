// The traffic log of --verbose and the upload's progress bar.
#include "BoardSimulator.h"
#include "LoopbackBackend.h"
#include "MonitoredBackend.h"
#include "ProgressBar.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace quorvane::cli {
namespace {

// Compares text written to string streams with what MonitoredBackend and ProgressBar are expected
// to produce. The monitor tests send messages through a loopback to a simulated board, and Lines
// splits the log so that entries can be matched one by one. The progress bar tests advance a byte
// counter and a StepClock by hand before each Step, so the rates come out exact without real
// waiting.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(MonitoredBackend, LogsBothDirectionsInTimeOrderAndCountsSysExBytes) {
    sim::BoardSimulator board;
    LoopbackBackend loopback(board);
    std::ostringstream log;
    {
        // The inner scope destroys the monitor before the log is read below.
        MonitoredBackend monitor(loopback, &log);
        ASSERT_TRUE(monitor.openOutput(0));
        ASSERT_TRUE(monitor.openInput(0, [](std::span<const std::uint8_t>) {}));
        const std::vector<std::uint8_t> identityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
        ASSERT_TRUE(monitor.sendSysEx(identityRequest));
        // The board's reply has to be logged before the next send; without this wait the control
        // change could come second and the order checked below would vary.
        board.waitIdle();
        const std::vector<std::uint8_t> controlChange{0xB0, 0x01, 0x40};
        ASSERT_TRUE(monitor.sendShortMessage(controlChange));
        // Still 6, not 9: the three bytes of the control change are no SysEx and stay out of the
        // count.
        EXPECT_EQ(monitor.sysExBytesSent(), identityRequest.size());
        monitor.closeOutput();
        while (!monitor.closeInput()) {
        }
    }
    const std::vector<std::string> lines = Lines(log.str());
    ASSERT_EQ(lines.size(), 3U) << log.str();
    const std::regex sent(R"( +\d+\.\d{3} ms  -> F0 7E 7F 06 01 F7)");
    const std::regex received(R"( +\d+\.\d{3} ms  <- F0 7E 7F 06 02 7D 23( [0-9A-F]{2}){16} F7)");
    const std::regex control(R"( +\d+\.\d{3} ms  -> B0 01 40)");
    EXPECT_TRUE(std::regex_match(lines[0], sent)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], received)) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], control)) << lines[2];
    // std::stod skips the leading spaces and stops at the blank before "ms", which leaves just the
    // time.
    const auto stamp = [](const std::string& line) { return std::stod(line); };
    EXPECT_LE(stamp(lines[0]), stamp(lines[1]));
    EXPECT_LE(stamp(lines[1]), stamp(lines[2]));
}

TEST(MonitoredBackend, WithoutALogOnlyCounts) {
    sim::BoardSimulator board;
    LoopbackBackend loopback(board);
    MonitoredBackend monitor(loopback, nullptr);
    ASSERT_TRUE(monitor.openOutput(0));
    const std::vector<std::uint8_t> message{0xF0, 0x7D, 0x23, 0x04, 0xF7};
    ASSERT_TRUE(monitor.sendSysEx(message));
    ASSERT_TRUE(monitor.sendSysEx(message));
    EXPECT_EQ(monitor.sysExBytesSent(), 10U);
}

// A clock that moves only when the test says so.
struct StepClock {
    ProgressBar::Clock::time_point now{};
    ProgressBar::Clock::time_point operator()() const { return now; }
};

TEST(ProgressBar, RedrawsInPlaceOnATerminalAndEndsFull) {
    std::ostringstream stream;
    std::uint64_t bytes = 0;
    StepClock clock;
    // std::ref hands over the test's own clock; a copy would stay at the start time.
    ProgressBar bar(
        &stream, true, 2, [&] { return bytes; }, std::ref(clock));
    bar.Begin(4); // the editor's window would count to 4 for two messages
    bytes = 500;
    clock.now += std::chrono::milliseconds(250);
    bar.Step();
    bytes = 1000;
    clock.now += std::chrono::milliseconds(250);
    bar.Step();
    bar.End();
    // The constructor's total of 2 sets the scale, not the 4 given to Begin: one step fills 15 of
    // 30 cells. The rate is bytes over elapsed time, 500 in 0.25 s, then 1000 in 0.5 s.
    EXPECT_EQ(stream.str(), "\r[------------------------------]  0 messages sent"
                            "\r[###############---------------]  1 message sent, 2000 bytes/s"
                            "\r[##############################]  2 messages sent, 2000 bytes/s"
                            "\r[##############################]  2 messages sent, 2000 bytes/s\n");
}

// The one line written where the stream is no terminal, after `steps` of `messages` went out,
// one every 100 ms with 300 bytes each.
struct FinalLineCase {
    const char* name;
    int messages;
    int steps;
    std::string line;
};

TEST(ProgressBar, WritesOnlyTheFinalLineElsewhere) {
    // Two of five steps fill 12 of 30 cells. With nothing to send the bar is full and no rate is
    // given.
    const std::vector<FinalLineCase> cases{
        {"OneMessage", 1, 1, "[##############################]  1 message sent, 3000 bytes/s\n"},
        {"FiveMessages", 5, 5, "[##############################]  5 messages sent, 3000 bytes/s\n"},
        {"StoppedAfterTwoOfFive", 5, 2,
         "[############------------------]  2 messages sent, 3000 bytes/s\n"},
        {"NothingToSend", 0, 0, "[##############################]  0 messages sent\n"},
    };
    for (const FinalLineCase& c : cases) {
        std::ostringstream stream;
        // The counter starts above zero to show that the rate leaves out earlier bytes: 300 in 0.1
        // s is 3000 bytes/s, where the raw counter would give 4000.
        std::uint64_t bytes = 100;
        StepClock clock;
        ProgressBar bar(
            &stream, false, c.messages, [&] { return bytes; }, std::ref(clock));
        bar.Begin(c.messages + 2);
        for (int i = 0; i < c.steps; ++i) {
            bytes += 300;
            clock.now += std::chrono::milliseconds(100);
            bar.Step();
        }
        bar.End();
        EXPECT_EQ(stream.str(), c.line) << c.name;
    }
}

} // namespace
} // namespace quorvane::cli
