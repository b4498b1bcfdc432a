// The link through the RtMidi backend on a private JACK server, talking to the simulator
// program as it would to the board.

#include "CaseNames.h"
#include "LateReader.h"
#include "RtMidiBackend.h"
#include "Scene.h"
#include "link/DeviceProtocol.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

namespace quorvane::e2e {
namespace {

// Finds the ports named in full in the link's table and selects them.
::testing::AssertionResult SelectPorts(MidiLink& link, const std::string& output,
                                       const std::string& input) {
    const auto find = [](const auto& entries, std::uint32_t count, const std::string& name) {
        for (std::size_t i = 0; i < std::min<std::size_t>(count, entries.size()); ++i) {
            if (entries[i].Name == ListedName(name)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    };
    const auto& table = link.MidiPortTable;
    link.SelectedOutputPort = find(table.Outputs, table.OutputCount, output);
    link.SelectedInputPort = find(table.Inputs, table.InputCount, input);
    if (link.SelectedOutputPort < 0 || link.SelectedInputPort < 0) {
        return ::testing::AssertionFailure() << output << " or " << input << " is not in the table";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SelectSimulator(MidiLink& link, const SimulatorProgram& simulator) {
    return SelectPorts(link, simulator.in, simulator.out);
}

// Enumerates, selects the simulator and opens the link.
::testing::AssertionResult Connect(MidiLink& link, const SimulatorProgram& simulator) {
    if (link.EnumerateMidiPorts() == 0) {
        return ::testing::AssertionFailure() << "no ports enumerated";
    }
    if (auto selected = SelectSimulator(link, simulator); !selected) {
        return selected;
    }
    if (const int opened = link.OpenMidi(); opened != 0) {
        return ::testing::AssertionFailure() << "OpenMidi gave " << opened;
    }
    return ::testing::AssertionSuccess();
}

class LinkOverJack : public ::testing::Test {
protected:
    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(scene_.start(failure)) << failure;
        backend_.emplace("Quorvane Test");
        link_.emplace(*backend_, settings_.MidiChannel);
    }

    void TearDown() override {
        WithinHangBound("closing the link", [&] {
            link_.reset();
            backend_.reset();
            return true;
        });
    }

    Scene scene_{{"--verbose"}};
    DeviceSettings settings_;
    std::optional<RtMidiBackend> backend_;
    std::optional<MidiLink> link_;
};

TEST_F(LinkOverJack, IdentifiesReadsAndWritesTheSimulatedBoard) {
    ASSERT_TRUE(Connect(*link_, scene_.simulator));
    ASSERT_TRUE(link_->IsMidiOpen());

    EXPECT_EQ(RequestIdentity(*link_), 0);
    EXPECT_EQ(link_->FirmwareVersion(), 0x141);
    const std::string identity = link_->DeviceIdentity();
    EXPECT_EQ(identity.size(), kIdentityLength);
    EXPECT_TRUE(identity.ends_with("1.41")) << identity;

    for (const auto& [number, value] :
         {std::pair<std::uint8_t, std::uint8_t>{4, 0x2A}, {17, 0xC3}}) {
        EXPECT_EQ(SetParameter(*link_, number, value), 0) << int{number};
        std::uint8_t read = 0;
        EXPECT_EQ(GetParameter(*link_, number, read), 0) << int{number};
        EXPECT_EQ(read, value) << int{number};
    }

    // Channel messages need no answer: the simulator shows what reached it.
    settings_.MidiChannel = 16;
    EXPECT_EQ(link_->SendControlChange(1, 127), 0);
    EXPECT_TRUE(scene_.simulator.process().waitForLine(
        [](const std::string& line) { return line == "in: BF 01 7F"; }, 5s));

    link_->CloseMidi();
    EXPECT_FALSE(link_->IsMidiOpen());
    // Closed, the link lists the ports again, the simulator's among them.
    EXPECT_NE(link_->EnumerateMidiPorts(), 0);
    EXPECT_TRUE(SelectSimulator(*link_, scene_.simulator));
}

TEST_F(LinkOverJack, ServerDeathTurnsIntoFailuresAndARestartedServerIsFound) {
    ASSERT_TRUE(Connect(*link_, scene_.simulator));
    ASSERT_EQ(RequestIdentity(*link_), 0);

    scene_.server.stop();
    std::uint8_t value = 0;
    EXPECT_NE(WithinHangBound("reading a parameter after the server died",
                              [&] { return GetParameter(*link_, 4, value); }),
              0);
    EXPECT_NE(WithinHangBound("writing a parameter after the server died",
                              [&] { return SetParameter(*link_, 4, 1); }),
              0);
    EXPECT_NE(WithinHangBound("sending a note after the server died",
                              [&] { return link_->SendNoteOn(60, 100); }),
              0);
    WithinHangBound("closing the link after the server died", [&] {
        link_->CloseMidi();
        return true;
    });
    EXPECT_EQ(WithinHangBound("enumerating without a server",
                              [&] { return link_->EnumerateMidiPorts(); }),
              0);
    EXPECT_EQ(link_->MidiPortTable.OutputCount, 0u);
    EXPECT_EQ(link_->MidiPortTable.InputCount, 0u);

    // The same server name comes back with a new simulator: the next enumeration finds it.
    scene_.simulator.stop();
    std::string failure;
    ASSERT_TRUE(scene_.server.start(failure)) << failure;
    SimulatorProgram simulator;
    ASSERT_TRUE(simulator.start(failure)) << failure;
    ASSERT_TRUE(Connect(*link_, simulator));
    EXPECT_EQ(RequestIdentity(*link_), 0);
    EXPECT_EQ(link_->FirmwareVersion(), 0x141);
    EXPECT_EQ(GetParameter(*link_, 4, value), 0);
}

// The link closes its ports right after its last message, as the command-line tool does before
// it exits: that message must have left by then. The receiver reads late in each cycle, so that
// a port closed as soon as the service has taken the message loses it. A round in which the
// server reported an xrun, or the reader read after its cycle's end, may lose its message whatever
// the link does and is not counted; rounds go on until 150 have counted.
TEST(LinkClosingOverJack, TheLastMessageBeforeClosingReachesItsReceiver) {
    PrivateJackServer server;
    std::string failure;
    ASSERT_TRUE(server.start(failure)) << failure;
    const LateReader reader;
    ASSERT_TRUE(reader.running());
    const XrunCounter xruns;
    ASSERT_TRUE(xruns.connected());
    RtMidiBackend backend("Quorvane Test");
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);

    constexpr std::size_t kCountedRounds = 150;
    constexpr int kMostRounds = 600;
    std::vector<std::vector<std::uint8_t>> expected;
    int round = 0;
    for (; expected.size() < kCountedRounds && round < kMostRounds; ++round) {
        ASSERT_NE(link.EnumerateMidiPorts(), 0) << "round " << round;
        ASSERT_TRUE(SelectPorts(link, reader.name() + ":in", reader.name() + ":out"));
        ASSERT_EQ(link.OpenMidi(), 0) << "round " << round;
        const int xrunsBefore = xruns.count();
        const int lateBefore = reader.lateCycles();
        settings.MidiChannel = static_cast<std::uint8_t>(round % 16 + 1);
        const auto value = static_cast<std::uint8_t>(round / 16);
        ASSERT_EQ(link.SendControlChange(74, value), 0) << "round " << round;
        link.CloseMidi();
        if (xruns.count() == xrunsBefore && reader.lateCycles() == lateBefore) {
            expected.push_back({static_cast<std::uint8_t>(0xB0 + round % 16), 74, value});
        }
    }

    const auto lost = reader.missing(expected);
    EXPECT_EQ(expected.size(), kCountedRounds) << "of " << round << " rounds";
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << expected.size()
                              << " rounds lost their last message: "
                              << ::testing::PrintToString(lost);
    RecordProperty("rounds_not_counted", std::to_string(round - expected.size()));
}

// The simulator program's switches reach the board: each shows in what the link gets back.
struct SwitchCase {
    const char* name;
    std::vector<std::string> options;
    int identityResult;    // RequestIdentity
    std::uint16_t version; // FirmwareVersion after it
    int readResult;        // GetParameter(4)
    int writeResult;       // SetParameter(4, 9)
};

void PrintTo(const SwitchCase& switchCase, std::ostream* out) {
    *out << switchCase.name;
}

class SimulatorSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SimulatorSwitches, ShowInTheReplies) {
    const SwitchCase& expected = GetParam();
    Scene scene(expected.options);
    std::string failure;
    ASSERT_TRUE(scene.start(failure)) << failure;
    RtMidiBackend backend("Quorvane Test");
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);
    ASSERT_TRUE(Connect(link, scene.simulator));

    EXPECT_EQ(RequestIdentity(link), expected.identityResult);
    EXPECT_EQ(link.FirmwareVersion(), expected.version);
    std::uint8_t value = 0;
    EXPECT_EQ(GetParameter(link, 4, value), expected.readResult);
    EXPECT_EQ(SetParameter(link, 4, 9), expected.writeResult);
    link.CloseMidi();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorSwitches,
    ::testing::Values(SwitchCase{"Firmware", {"--firmware", "1.39"}, 0, 0x139, 0, 0},
                      SwitchCase{"Silent", {"--silent"}, 1, 0, 3, 3},
                      SwitchCase{"Late", {"--late-ms", "1000"}, 1, 0, 3, 3},
                      SwitchCase{"NoAcknowledgement", {"--no-ack"}, 0, 0x141, 0, 4},
                      SwitchCase{"WrongReply", {"--wrong-reply"}, 0, 0, 5, 4},
                      SwitchCase{"Truncated", {"--truncated"}, 1, 0, 3, 3},
                      SwitchCase{"UnrelatedTraffic", {"--unrelated-traffic"}, 0, 0x141, 0, 0}),
    testing::CaseName{});

} // namespace
} // namespace quorvane::e2e
