// Every board operation when the board's port vanishes, or the JACK server dies, in the middle
// of it: the editor on the real RtMidi backend, the simulator program on a private JACK server.
// The simulator answers 50 ms late, well within the waits, so that a reply is still on its way
// when the request that the operation has just sent makes the test pull the plug.
//
// Whether the plug came in time is judged by what the simulator logged, not by the clock: a try
// in which the simulator sent its reply to that request before the plug was pulled (a loaded
// machine delays the test's threads and the server's shutdown) shows nothing about the fault and
// is repeated on a fresh server, as is a try whose set-up got no reply in time.
//
// Besides, the exchanges behind a through port that sends every request back: alone, and beside
// the simulator as an interface's soft-thru (a merge).

#include "FaultMatrix.h"
#include "MessagePrinter.h"
#include "RtMidiBackend.h"
#include "Scene.h"
#include "TestProcesses.h"
#include "firmware/ServiceCommands.h"
#include "link/DeviceProtocol.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::ListedName;

// Once the server has died, each send waits at most the backend's stall limit.
constexpr std::chrono::milliseconds kStallPerExchange{500};

// Opens the link on the ports named: `boardIn` the one it sends to, `boardOut` the one it hears.
bool SelectAndOpen(MidiLink& link, const std::string& boardIn, const std::string& boardOut) {
    link.EnumerateMidiPorts();
    const auto find = [](const auto& entries, const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].Name.empty() && entries[i].Name == ListedName(name)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    };
    link.SelectedOutputPort = find(link.MidiPortTable.Outputs, boardIn);
    link.SelectedInputPort = find(link.MidiPortTable.Inputs, boardOut);
    return link.SelectedOutputPort >= 0 && link.SelectedInputPort >= 0 && link.OpenMidi() == 0;
}

bool SelectAndOpen(MidiLink& link, const e2e::SimulatorProgram& simulator) {
    return SelectAndOpen(link, simulator.in, simulator.out);
}

bool IsReceived(const std::string& line) {
    return line.rfind("in: ", 0) == 0;
}

bool IsSent(const std::string& line) {
    return line.rfind("out: ", 0) == 0;
}

// How many times a cell is tried before a try that shows nothing about the fault fails it.
constexpr std::size_t kTries = 3;

// Whether the simulator logged a reply after the request that pulled the plug, the first it
// received after `receivedBefore` others: the plug then came after the reply had left.
bool ReplyLeftBeforeThePlug(const std::vector<std::string>& lines, std::size_t receivedBefore) {
    std::size_t received = 0;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        if (IsReceived(*line) && ++received > receivedBefore) {
            return std::any_of(line + 1, lines.end(), IsSent);
        }
    }
    return false;
}

// The editor's side of one try: the backend and the link. It closes within the hang bound, as a
// link to a dead server must not hang the test.
class EditorSide {
public:
    explicit EditorSide(EditorState& state) : side_(std::in_place, state) {}
    ~EditorSide() {
        e2e::WithinHangBound("closing the link", [&] {
            side_.reset();
            return true;
        });
    }
    EditorSide(const EditorSide&) = delete;
    EditorSide& operator=(const EditorSide&) = delete;

    MidiLink& link() { return side_->link; }

private:
    struct Side {
        explicit Side(EditorState& state) : link(backend, state.settings.MidiChannel) {}

        RtMidiBackend backend{"Quorvane Matrix"};
        MidiLink link;
    };
    std::optional<Side> side_;
};

class JackFaultMatrix : public testing::TestWithParam<Cell> {
protected:
    // Runs the cell once on a server and simulator of its own; false, with the reason, when the
    // try shows nothing about the fault. Judges the try otherwise.
    bool TryOnce(Operation operation, Fault fault, std::string& voided) {
        e2e::Scene scene{{"--verbose", "--late-ms", "50"}};
        std::string failure;
        if (!scene.start(failure)) {
            ADD_FAILURE() << failure;
            return true;
        }
        EditorState editor;
        EditorSide side(editor);
        MidiLink& link = side.link();
        if (!SelectAndOpen(link, scene.simulator)) {
            ADD_FAILURE() << "the simulator's ports do not open";
            return true;
        }
        if (operation != Operation::Identify) {
            if (RequestIdentity(link) != 0) {
                voided = "the set-up's identity request got no reply in time";
                return false;
            }
            EXPECT_EQ(link.FirmwareVersion(), 0x141);
        }
        if (operation == Operation::UploadFirmware && LaunchBootloader(link) != std::nullopt) {
            voided = "the set-up's launch of the bootloader got no acknowledgement in time";
            return false;
        }

        const EditorState before = editor;
        const std::size_t receivedBefore = Received(scene);
        std::thread plug = PullPlugAtNextRequest(scene, fault, receivedBefore);
        const auto start = Clock::now();
        const std::optional<Message> shown =
            e2e::WithinHangBound(Name(operation), [&] { return Perform(operation, link, editor); });
        const auto waited = Clock::now() - start;
        plug.join();
        if (ReplyLeftBeforeThePlug(scene.simulator.process().lines(), receivedBefore)) {
            voided = "the simulator's reply had left before the plug was pulled";
            return false;
        }

        EXPECT_EQ(shown, ExpectedMessage(operation, fault));
        const auto stalls = kStallPerExchange * ExchangeCount(operation, before);
        EXPECT_LE(waited, RulesWait(operation, link.timing(), before) + stalls + kHangMargin);
        ExpectUnchangedWhereRulesSay(operation, false, before, editor);
        if (operation == Operation::Identify) {
            EXPECT_EQ(link.DeviceIdentity(), "");
        }
        return true;
    }

private:
    static std::size_t Received(e2e::Scene& scene) {
        const std::vector<std::string> lines = scene.simulator.process().lines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), IsReceived));
    }

    // Pulls the plug as soon as the simulator has received one more message.
    static std::thread PullPlugAtNextRequest(e2e::Scene& scene, Fault fault, std::size_t received) {
        return std::thread([&scene, fault, received] {
            std::size_t seen = 0;
            const auto request = scene.simulator.process().waitForLine(
                [&](const std::string& line) { return IsReceived(line) && ++seen > received; },
                std::chrono::seconds{10});
            if (!request) {
                return;
            }
            if (fault == Fault::PortVanishes) {
                scene.simulator.process().signal(SIGKILL);
            } else {
                scene.server.stop();
            }
        });
    }
};

TEST_P(JackFaultMatrix, FollowsTheRules) {
    const auto [operation, fault] = GetParam();
    std::vector<std::string> voided;
    std::string reason;
    while (voided.size() < kTries && !TryOnce(operation, fault, reason)) {
        voided.push_back(reason);
    }
    RecordProperty("voided_tries", static_cast<int>(voided.size()));
    EXPECT_LT(voided.size(), kTries)
        << "no try showed the fault: " << testing::PrintToString(voided);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, JackFaultMatrix,
    testing::Combine(testing::ValuesIn(kAllOperations),
                     testing::Values(Fault::PortVanishes, Fault::ServerKilled)),
    [](const testing::TestParamInfo<Cell>& info) { return CellName(info.param); });

// The identity, parameter read and write, sequence fetch and firmware block exchanges.
constexpr Operation kThroughOperations[] = {Operation::Identify, Operation::ReadSettings,
                                            Operation::WriteSettings, Operation::GetSequence,
                                            Operation::UploadFirmware};

bool IsRead(Operation operation) {
    return operation == Operation::ReadSettings || operation == Operation::GetSequence;
}

class JackThroughPort : public testing::TestWithParam<Cell> {};

// Alone, the through port gives the outcome of a board that does not answer and changes
// nothing; beside the board, the board's replies behind the echoes are taken: the operation
// succeeds and reads what the same read over a plain connection reads.
TEST_P(JackThroughPort, EchoesAreNoReplies) {
    const auto [operation, fault] = GetParam();
    e2e::Scene scene;
    std::string failure;
    ASSERT_TRUE(scene.start(failure)) << failure;
    std::optional<e2e::ThroughProgram> through;
    EditorState editor;
    EditorSide side(editor);
    MidiLink& link = side.link();

    std::optional<EditorState> plainRead;
    if (fault == Fault::ThroughPort) {
        through.emplace();
        ASSERT_TRUE(through->start(failure)) << failure;
        ASSERT_TRUE(SelectAndOpen(link, through->in, through->out));
        if (operation != Operation::Identify) {
            // The editor identifies on opening; no board answers, but the link learns that its
            // ports echo.
            ASSERT_NE(RequestIdentity(link), 0);
        }
    } else {
        ASSERT_TRUE(SelectAndOpen(link, scene.simulator));
        if (operation != Operation::Identify) {
            ASSERT_EQ(RequestIdentity(link), 0);
        }
        if (operation == Operation::UploadFirmware) {
            ASSERT_EQ(LaunchBootloader(link), std::nullopt);
        }
        if (IsRead(operation)) {
            plainRead = editor;
            ASSERT_EQ(Perform(operation, link, *plainRead), ExpectedMessage(operation, fault));
        }
        through.emplace(scene.simulator.in, scene.simulator.out);
        ASSERT_TRUE(through->start(failure)) << failure;
    }

    const EditorState before = editor;
    const std::size_t passedBefore = through->passed();
    const auto start = Clock::now();
    const std::optional<Message> shown =
        e2e::WithinHangBound(Name(operation), [&] { return Perform(operation, link, editor); });
    const auto waited = Clock::now() - start;

    EXPECT_GT(through->passed(), passedBefore) << "nothing came back through the port";
    EXPECT_EQ(shown, ExpectedMessage(operation, fault));
    EXPECT_LE(waited, RulesWait(operation, link.timing(), before) + kHangMargin);
    const bool succeeds = Succeeds(operation, fault);
    ExpectUnchangedWhereRulesSay(operation, succeeds, before, editor);
    if (operation == Operation::Identify) {
        EXPECT_EQ(link.DeviceIdentity(), succeeds ? "QUORVANE FW 1.41" : "");
    }
    if (plainRead) {
        EXPECT_EQ(editor.settings, plainRead->settings);
        EXPECT_EQ(editor.slots[kSequenceSlot], plainRead->slots[kSequenceSlot]);
    }
}

INSTANTIATE_TEST_SUITE_P(FiveExchanges, JackThroughPort,
                         testing::Combine(testing::ValuesIn(kThroughOperations),
                                          testing::ValuesIn(kThroughFaults)),
                         [](const testing::TestParamInfo<Cell>& info) {
                             return CellName(info.param);
                         });

} // namespace
} // namespace quorvane::reliability
