// Every board operation when the board's port vanishes, or the JACK server dies, in the middle
// of it: the editor on the real RtMidi backend, the simulator program on a private JACK server.
// The simulator answers 50 ms late, well within the waits, so that a reply is still on its way
// when the request that the operation has just sent makes the test pull the plug.

#include "FaultMatrix.h"
#include "MessagePrinter.h"
#include "RtMidiBackend.h"
#include "Scene.h"
#include "firmware/ServiceCommands.h"
#include "link/DeviceProtocol.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace quorvane::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::ListedName;

// Once the server has died, each send waits at most the backend's stall limit.
constexpr std::chrono::milliseconds kStallPerExchange{500};

bool SelectAndOpen(MidiLink& link, const e2e::SimulatorProgram& simulator) {
    link.EnumerateMidiPorts();
    const auto find = [](const auto& entries, const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].Name.empty() && entries[i].Name == ListedName(name)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    };
    link.SelectedOutputPort = find(link.MidiPortTable.Outputs, simulator.in);
    link.SelectedInputPort = find(link.MidiPortTable.Inputs, simulator.out);
    return link.SelectedOutputPort >= 0 && link.SelectedInputPort >= 0 && link.OpenMidi() == 0;
}

// The set-up's identity request, which no cell examines. A machine starved of CPU can hold the
// simulator's reply, 50 ms late by design, past the link's 100 ms wait; a missed one is tried
// again once the late reply has come and gone, so that it cannot answer the next request.
int IdentifyForSetUp(MidiLink& link) {
    constexpr int kAttempts = 3;
    constexpr std::chrono::milliseconds kLateReplyGone{300};
    int result = RequestIdentity(link);
    for (int attempt = 1; attempt < kAttempts && result != 0; ++attempt) {
        std::this_thread::sleep_for(kLateReplyGone);
        result = RequestIdentity(link);
    }
    return result;
}

bool IsReceived(const std::string& line) {
    return line.rfind("in: ", 0) == 0;
}

class JackFaultMatrix : public testing::TestWithParam<Cell> {
protected:
    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(scene_.start(failure)) << failure;
        backend_.emplace("Quorvane Matrix");
        link_.emplace(*backend_, editor_.settings);
        ASSERT_TRUE(SelectAndOpen(*link_, scene_.simulator));
    }

    void TearDown() override {
        e2e::WithinHangBound("closing the link", [&] {
            link_.reset();
            backend_.reset();
            return true;
        });
    }

    // Pulls the plug as soon as the simulator has received one more message.
    std::thread PullPlugAtNextRequest(Fault fault) {
        std::size_t received = 0;
        for (const std::string& line : scene_.simulator.process().lines()) {
            received += IsReceived(line) ? 1 : 0;
        }
        return std::thread([this, fault, received] {
            std::size_t seen = 0;
            const auto request = scene_.simulator.process().waitForLine(
                [&](const std::string& line) { return IsReceived(line) && ++seen > received; },
                std::chrono::seconds{10});
            if (!request) {
                return;
            }
            if (fault == Fault::PortVanishes) {
                scene_.simulator.process().signal(SIGKILL);
            } else {
                scene_.server.stop();
            }
        });
    }

    e2e::Scene scene_{{"--verbose", "--late-ms", "50"}};
    EditorState editor_;
    std::optional<RtMidiBackend> backend_;
    std::optional<MidiLink> link_;
};

TEST_P(JackFaultMatrix, FollowsTheRules) {
    const auto [operation, fault] = GetParam();
    MidiLink& link = *link_;
    if (operation != Operation::Identify) {
        ASSERT_EQ(IdentifyForSetUp(link), 0);
        ASSERT_EQ(link.FirmwareVersion(), 0x141);
    }
    if (operation == Operation::UploadFirmware) {
        ASSERT_EQ(LaunchBootloader(link), std::nullopt);
    }

    const EditorState before = editor_;
    std::thread plug = PullPlugAtNextRequest(fault);
    const auto start = Clock::now();
    const std::optional<Message> shown =
        e2e::WithinHangBound(Name(operation), [&] { return Perform(operation, link, editor_); });
    const auto waited = Clock::now() - start;
    plug.join();

    EXPECT_EQ(shown, ExpectedMessage(operation, fault));
    const auto stalls = kStallPerExchange * ExchangeCount(operation, before);
    EXPECT_LE(waited, RulesWait(operation, link.timing(), before) + stalls + kHangMargin);
    ExpectUnchangedWhereRulesSay(operation, false, before, editor_);
    if (operation == Operation::Identify) {
        EXPECT_EQ(link.DeviceIdentity(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, JackFaultMatrix,
    testing::Combine(testing::ValuesIn(kAllOperations),
                     testing::Values(Fault::PortVanishes, Fault::ServerKilled)),
    [](const testing::TestParamInfo<Cell>& info) { return CellName(info.param); });

} // namespace
} // namespace quorvane::reliability
