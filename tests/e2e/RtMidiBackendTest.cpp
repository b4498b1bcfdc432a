// The RtMidi backend alone on a private JACK server, against the simulator program.

#include "RtMidiBackend.h"

#include "JackWatcher.h"
#include "PipeWireClients.h"
#include "Scene.h"
#include "link/MidiLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <jack/jack.h>
#include <unistd.h>

namespace quorvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the input as the link does: retried until the backend lets go.
void CloseInput(RtMidiBackend& backend) {
    WithinHangBound("closing the input", [&] {
        while (!backend.closeInput()) {
            std::this_thread::sleep_for(1ms);
        }
        return true;
    });
}

// Opens the backend's output to the simulator's input and its input to the simulator's output.
::testing::AssertionResult OpenToSimulator(RtMidiBackend& backend, const Scene& scene,
                                           Inbox& inbox) {
    const auto output = IndexOf(backend.listOutputPorts(), scene.simulator.in);
    const auto input = IndexOf(backend.listInputPorts(), scene.simulator.out);
    if (!output || !input) {
        return ::testing::AssertionFailure() << "the simulator's ports are not listed";
    }
    if (!backend.openOutput(*output)) {
        return ::testing::AssertionFailure() << "the output did not open";
    }
    if (!backend.openInput(*input, inbox.handler())) {
        return ::testing::AssertionFailure() << "the input did not open";
    }
    return ::testing::AssertionSuccess();
}

class RtMidiBackendOnJack : public ::testing::Test {
protected:
    // Without the simulated DIN wire: kilobytes of test traffic would queue on it for seconds.
    explicit RtMidiBackendOnJack(std::vector<std::string> simulatorOptions = {})
        : scene_(WithDefaults(std::move(simulatorOptions))) {}

    static std::vector<std::string> WithDefaults(std::vector<std::string> options) {
        options.insert(options.begin(), {"--verbose", "--no-wire-time"});
        return options;
    }

    void SetUp() override {
        std::string failure;
        ASSERT_TRUE(scene_.start(failure)) << failure;
        backend_.emplace("Quorvane Test");
    }

    void TearDown() override {
        if (backend_) {
            WithinHangBound("destroying the backend", [&] {
                backend_.reset();
                return true;
            });
        }
    }

    Scene scene_;
    Inbox inbox_; // outlives the backend, whose input hands it messages
    std::optional<RtMidiBackend> backend_;
};

// The simulator's port names are longer than the link's 31 characters, to see them shortened.
class RtMidiBackendWithLongNames : public RtMidiBackendOnJack {
protected:
    RtMidiBackendWithLongNames()
        : RtMidiBackendOnJack({"--port-name", "Quorvane Board Simulator Number 1"}) {}
};

TEST_F(RtMidiBackendWithLongNames, ListsOtherProgramsPortsButNeverItsOwn) {
    ASSERT_GT(scene_.simulator.in.size(), kPortNameMaxLength);
    // A backend that has listed nothing has not connected to the service either.
    EXPECT_EQ(backend_->apiName(), "");
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    EXPECT_EQ(backend_->apiName(), "jack");
    // JACK itself shows the backend's two ports...
    const auto all = scene_.server.allMidiPorts();
    const auto ownPort = [](const std::string& name) {
        return name.rfind("Quorvane Test", 0) == 0;
    };
    EXPECT_EQ(std::count_if(all.begin(), all.end(), ownPort), 2) << ::testing::PrintToString(all);

    // ...the backend's listings do not, while they do show the simulator's, shortened.
    for (const PortListing& listing : {backend_->listOutputPorts(), backend_->listInputPorts()}) {
        EXPECT_EQ(listing.count, listing.names.size());
        EXPECT_EQ(std::count_if(listing.names.begin(), listing.names.end(), ownPort), 0)
            << ::testing::PrintToString(listing.names);
        for (const std::string& name : listing.names) {
            EXPECT_LE(name.size(), kPortNameMaxLength) << name;
        }
    }
    EXPECT_TRUE(IndexOf(backend_->listOutputPorts(), scene_.simulator.in));
    EXPECT_TRUE(IndexOf(backend_->listInputPorts(), scene_.simulator.out));

    // The cut names still lead to the right ports: the board answers.
    ASSERT_TRUE(backend_->sendSysEx(kIdentityRequest));
    EXPECT_TRUE(inbox_.waitFor(kIdentityReplyStart, 2s));
}

// A second copy of the program has clients named as the first's, which the server tells apart:
// the first copy's ports belong to another program and are listed, while the second never lists
// its own, also when one direction is open and through close and open cycles.
TEST_F(RtMidiBackendOnJack, ListsAnotherCopyOfTheProgramButNeverItself) {
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    Inbox secondInbox;
    RtMidiBackend second("Quorvane Test");
    const auto programPorts = [](const PortListing& listing) {
        std::vector<std::string> ports;
        std::copy_if(listing.names.begin(), listing.names.end(), std::back_inserter(ports),
                     [](const std::string& name) { return name.rfind("Quorvane Test", 0) == 0; });
        return ports;
    };
    const std::vector<std::string> firstInput{"Quorvane Test In:in"};
    const std::vector<std::string> firstOutput{"Quorvane Test Out:out"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(programPorts(second.listOutputPorts()), firstInput);
        EXPECT_EQ(programPorts(second.listInputPorts()), firstOutput);
        const auto output = IndexOf(second.listOutputPorts(), scene_.simulator.in);
        ASSERT_TRUE(output);
        ASSERT_TRUE(second.openOutput(*output));
        EXPECT_EQ(programPorts(second.listInputPorts()), firstOutput);
        const auto input = IndexOf(second.listInputPorts(), scene_.simulator.out);
        ASSERT_TRUE(input);
        ASSERT_TRUE(second.openInput(*input, secondInbox.handler()));

        ASSERT_TRUE(second.sendSysEx(kIdentityRequest));
        EXPECT_TRUE(secondInbox.waitFor(kIdentityReplyStart, 2s));
        second.closeOutput();
        CloseInput(second);
        secondInbox.clear();
    }
}

// A named service is used alone: with the board on JACK and no ALSA sequencer on the machine, a
// backend told to use ALSA finds nothing rather than falling back to JACK.
TEST_F(RtMidiBackendOnJack, UsesTheChosenServiceAlone) {
    if (access("/dev/snd/seq", F_OK) == 0) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    RtMidiBackend alsa("Quorvane Alsa", rtmidi::MidiApiChoice::Alsa);
    EXPECT_EQ(alsa.listOutputPorts().count, 0u);
    EXPECT_EQ(alsa.listInputPorts().count, 0u);
    EXPECT_EQ(alsa.apiName(), "");
    EXPECT_FALSE(alsa.openOutput(0));

    RtMidiBackend jack("Quorvane Jack", rtmidi::MidiApiChoice::Jack);
    EXPECT_TRUE(IndexOf(jack.listOutputPorts(), scene_.simulator.in));
    EXPECT_EQ(jack.apiName(), "jack");
}

TEST_F(RtMidiBackendOnJack, RefusesWhatTheServiceWouldDropAndPassesTheLargestSysEx) {
    EXPECT_FALSE(backend_->sendSysEx(kIdentityRequest)) << "nothing is open yet";
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));

    const std::vector<std::vector<std::uint8_t>> refusedSysEx{
        {},
        {0xF0},
        {0x7E, 0x7F, 0x06, 0x01, 0xF7},
        {0xF0, 0x7E, 0x7F, 0x06, 0x01},
        FillerSysEx(rtmidi::JackSendBudget::kLargestMessage + 1),
    };
    for (const auto& message : refusedSysEx) {
        EXPECT_FALSE(backend_->sendSysEx(message)) << message.size() << " bytes";
    }
    const std::vector<std::vector<std::uint8_t>> refusedShort{
        {}, {0x40, 0x01}, {0xB0, 0x01, 0x02, 0x03}, {0xF0, 0x01}, {0xF7}};
    for (const auto& message : refusedShort) {
        EXPECT_FALSE(backend_->sendShortMessage(message)) << ::testing::PrintToString(message);
    }

    // The largest SysEx message that JACK carries arrives whole.
    const auto largest = FillerSysEx(rtmidi::JackSendBudget::kLargestMessage);
    ASSERT_TRUE(backend_->sendSysEx(largest));
    const auto line = scene_.simulator.process().waitForLine(
        [](const std::string& text) { return text.rfind("in: F0 7D 00", 0) == 0; }, 5s);
    ASSERT_TRUE(line);
    EXPECT_EQ((line->size() - 3) / 3, largest.size()); // "in: " and "XX " per byte
    EXPECT_TRUE(line->ends_with("55 F7"));

    EXPECT_TRUE(backend_->sendShortMessage(std::vector<std::uint8_t>{0xB0, 0x07, 0x64}));
    EXPECT_TRUE(scene_.simulator.process().waitForLine(
        [](const std::string& text) { return text == "in: B0 07 64"; }, 5s));
}

TEST_F(RtMidiBackendOnJack, SendsFailFastOnceTheServerHasDiedAndNoPortsAreListed) {
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    scene_.server.stop();

    // More than RtMidi's ring holds, so that a send that reached RtMidi would spin forever.
    const auto message = FillerSysEx(2000);
    WithinHangBound("sending to a dead server", [&] {
        for (int i = 0; i < 20; ++i) {
            EXPECT_FALSE(backend_->sendSysEx(message));
            EXPECT_FALSE(backend_->sendShortMessage(std::vector<std::uint8_t>{0x90, 0x3C, 0x40}));
        }
        return true;
    });
    WithinHangBound("closing on a dead server", [&] {
        backend_->closeOutput();
        return true;
    });
    CloseInput(*backend_);
    const auto outputs =
        WithinHangBound("listing on a dead server", [&] { return backend_->listOutputPorts(); });
    const auto inputs = backend_->listInputPorts();
    EXPECT_EQ(outputs.count, 0u);
    EXPECT_EQ(inputs.count, 0u);
    EXPECT_FALSE(backend_->openOutput(0));
}

TEST_F(RtMidiBackendOnJack, SendsFailOnceTheDeviceHasGone) {
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    ASSERT_TRUE(backend_->sendSysEx(kIdentityRequest));
    ASSERT_TRUE(inbox_.waitFor(kIdentityReplyStart, 2s));

    scene_.simulator.stop();
    EXPECT_FALSE(backend_->sendSysEx(kIdentityRequest));
    EXPECT_FALSE(backend_->sendShortMessage(std::vector<std::uint8_t>{0x90, 0x3C, 0x40}));
}

TEST_F(RtMidiBackendOnJack, SendsFailInsteadOfBlockingWhileTheServerIsFrozen) {
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    scene_.server.freeze();

    // Nothing drains RtMidi's ring now: the backend must refuse before the ring is full.
    const auto message = FillerSysEx(2000);
    const bool refused = WithinHangBound("sending to a frozen server", [&] {
        for (int i = 0; i < 20; ++i) {
            if (!backend_->sendSysEx(message)) {
                return true;
            }
        }
        return false;
    });
    EXPECT_TRUE(refused);

    // Once the server runs again, so does the link to the board.
    scene_.server.thaw();
    inbox_.clear();
    const bool answered = WithinHangBound("sending after the server resumed", [&] {
        const auto giveUpAt = Clock::now() + 5s;
        while (Clock::now() < giveUpAt) {
            if (backend_->sendSysEx(kIdentityRequest) &&
                inbox_.waitFor(kIdentityReplyStart, 200ms)) {
                return true;
            }
        }
        return false;
    });
    EXPECT_TRUE(answered);
}

// The JACK ids of the backend's input client and of its port, as another client sees them: a
// replaced client differs in one (jackd reuses a port's id, PipeWire's libjack finds a client's
// id by name among the removed clients too).
std::string InputIds(jack_client_t* client) {
    std::string ids;
    if (char* id = jack_get_uuid_for_client_name(client, "Quorvane Test In")) {
        ids = id;
        jack_free(id);
    }
    if (jack_port_t* port = jack_port_by_name(client, "Quorvane Test In:in")) {
        ids += "/" + std::to_string(jack_port_uuid(port));
    }
    return ids;
}

// Another program's ports coming and going (a browser's streams, say) wear out the clients of the
// backend as its own do: PipeWire's libjack recycles the objects of every removal in the graph. A
// listing then replaces the clients, and the open ports are open again to the same places.
TEST_F(RtMidiBackendOnJack, ReplacesItsClientsOnceTheGraphHasSeenManyRemovals) {
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    jack_status_t status{};
    jack_client_t* other = jack_client_open("Quorvane Churn", JackNoStartServer, &status);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(jack_activate(other), 0);
    const std::string before = InputIds(other);
    ASSERT_FALSE(before.empty());

    // Connections made and removed: a port that goes before PipeWire's libjack in every client
    // has looked at it makes PipeWire shut those clients down, which is not what is tested here.
    jack_port_t* port =
        jack_port_register(other, "churn", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ASSERT_NE(port, nullptr);
    const std::string churn = std::string(jack_get_client_name(other)) + ":churn";
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(jack_connect(other, scene_.simulator.out.c_str(), churn.c_str()), 0);
        ASSERT_EQ(jack_disconnect(other, scene_.simulator.out.c_str(), churn.c_str()), 0);
    }
    std::this_thread::sleep_for(200ms); // the watcher hears of the removals asynchronously
    EXPECT_TRUE(IndexOf(backend_->listOutputPorts(), scene_.simulator.in).has_value());

    // PipeWire tells the other client of the new port a little later.
    const auto giveUpAt = Clock::now() + 2s;
    while (InputIds(other) == before && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(InputIds(other), before) << "the clients were not replaced";
    const auto sources = backend_->listInputPorts();
    EXPECT_TRUE(IndexOf(sources, scene_.simulator.out).has_value());
    inbox_.clear();
    ASSERT_TRUE(backend_->sendSysEx(kIdentityRequest));
    EXPECT_TRUE(inbox_.waitFor(kIdentityReplyStart, 2s));
    jack_client_close(other);
}

// With the server frozen for longer than the backend's stall limit, nothing that the backend
// does waits for it: every request to the server (a disconnection, a port's or a client's
// closing) would hang until it resumes. The clients close once it does.
TEST_F(RtMidiBackendOnJack, ClosesWithoutWaitingForAFrozenServer) {
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    scene_.server.freeze();
    std::this_thread::sleep_for(1s);

    const auto start = Clock::now();
    WithinHangBound("closing on a frozen server", [&] {
        EXPECT_FALSE(backend_->sendShortMessage(std::vector<std::uint8_t>{0x90, 0x3C, 0x40}));
        backend_->closeOutput();
        CloseInput(*backend_);
        EXPECT_EQ(backend_->listOutputPorts().count, 0u);
        backend_.reset();
        return true;
    });
    // Far above the few milliseconds it takes, far below the wait for the server.
    EXPECT_LT(Clock::now() - start, 3s);

    scene_.server.thaw();
    const auto giveUpAt = Clock::now() + 10s;
    const auto ours = [&] {
        const auto all = scene_.server.allMidiPorts();
        return std::any_of(all.begin(), all.end(), [](const std::string& port) {
            return port.rfind("Quorvane Test", 0) == 0;
        });
    };
    while (ours() && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(ours()) << "the clients stayed after the server resumed";
}

// The duration of a cycle of the graph in frames at the server's rate, as a client that neither
// asks for a cycle nor locks it sees it.
class CycleProbe {
public:
    CycleProbe() {
        const rtmidi::PipeWireClientEnvironment environment(rtmidi::ReadPipeWireClientSettings(),
                                                            false);
        watcher_ = rtmidi::JackWatcher::Open("Quorvane Cycle Probe");
    }
    bool opened() const { return watcher_ != nullptr; }
    // Whether the cycle is `frames` long within `limit`.
    bool reaches(int frames, std::chrono::milliseconds limit) const {
        const auto giveUpAt = Clock::now() + limit;
        while (Clock::now() < giveUpAt) {
            if (current() == frames) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return current() == frames;
    }
    int current() const {
        return static_cast<int>(std::lround(static_cast<double>(watcher_->period().count()) *
                                            watcher_->sampleRate() / 1e6));
    }

private:
    std::unique_ptr<rtmidi::JackWatcher> watcher_;
};

// On PipeWire the backend asks for cycles of 256 frames while it exchanges messages, and gives
// the graph its own cycle (1024 frames) back once it has been idle for a while. The request never
// enters the program's environment, which the processes it starts would inherit.
TEST_F(RtMidiBackendOnJack, AsksPipeWireForShortCyclesOnlyWhileExchanging) {
    if (!scene_.server.onPipeWire()) {
        GTEST_SKIP() << "jackd keeps the period it was started with";
    }
    const CycleProbe probe;
    ASSERT_TRUE(probe.opened());
    ASSERT_TRUE(probe.reaches(1024, 2s)) << "the graph starts at " << probe.current();

    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    ASSERT_TRUE(backend_->sendSysEx(kIdentityRequest));
    ASSERT_TRUE(inbox_.waitFor(kIdentityReplyStart, 2s));
    EXPECT_TRUE(probe.reaches(256, 2s)) << "the cycle while exchanging: " << probe.current();
    EXPECT_EQ(std::getenv("PIPEWIRE_LATENCY"), nullptr);
    EXPECT_EQ(std::getenv("PIPEWIRE_PROPS"), nullptr);

    // The request stands for 3 s after the last message; the ports stay open.
    EXPECT_TRUE(probe.reaches(1024, 8s)) << "the cycle once idle: " << probe.current();
    inbox_.clear();
    ASSERT_TRUE(backend_->sendSysEx(kIdentityRequest));
    EXPECT_TRUE(inbox_.waitFor(kIdentityReplyStart, 2s));
    EXPECT_TRUE(probe.reaches(256, 2s)) << "the cycle exchanging again: " << probe.current();
}

// A cycle that the user has chosen in jack.conf is kept: the backend asks for none.
TEST_F(RtMidiBackendOnJack, KeepsTheCycleTheUserChoseForJackClients) {
    if (!scene_.server.onPipeWire()) {
        GTEST_SKIP() << "jackd reads no jack.conf";
    }
    std::string config = (std::filesystem::temp_directory_path() / "quorvane-conf-XXXXXX").string();
    ASSERT_NE(mkdtemp(config.data()), nullptr);
    const std::filesystem::path dropIns =
        std::filesystem::path(config) / "pipewire" / "jack.conf.d";
    std::filesystem::create_directories(dropIns);
    std::ofstream(dropIns / "latency.conf") << "jack.properties = { node.latency = 512/48000 }\n";
    const std::optional<std::string> previous =
        std::getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME"))
                                       : std::nullopt;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const CycleProbe probe;
    ASSERT_TRUE(OpenToSimulator(*backend_, scene_, inbox_));
    ASSERT_TRUE(backend_->sendSysEx(kIdentityRequest));
    ASSERT_TRUE(inbox_.waitFor(kIdentityReplyStart, 2s));
    EXPECT_TRUE(probe.reaches(512, 2s)) << "the cycle while exchanging: " << probe.current();
    backend_.reset();
    if (previous) {
        setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(config);
}

// Opening hands the ports back only when they carry messages: a request sent at once is
// answered every time. Small and large periods, since the wait is counted in cycles. A round in
// which the server reported an xrun may lose its message to the late client (JACK drops what it
// was to receive; a loaded machine or a sanitizer makes these common at small periods): such a
// round says nothing about the backend and is not counted.
class FirstMessageAfterOpening : public ::testing::TestWithParam<int> {};

TEST_P(FirstMessageAfterOpening, IsNeverLost) {
    Scene scene({"--no-wire-time", "--processing-us", "0"}, GetParam());
    std::string failure;
    ASSERT_TRUE(scene.start(failure)) << failure;
    const XrunCounter xruns;
    ASSERT_TRUE(xruns.connected());
    Inbox inbox;
    RtMidiBackend backend("Quorvane Test");

    constexpr int kRounds = 50;
    int lost = 0;
    int disturbed = 0;
    std::vector<Clock::duration> roundTrips;
    for (int round = 0; round < kRounds; ++round) {
        inbox.clear();
        const int xrunsBefore = xruns.count();
        ASSERT_TRUE(OpenToSimulator(backend, scene, inbox)) << "round " << round;
        const auto sent = Clock::now();
        ASSERT_TRUE(backend.sendSysEx(kIdentityRequest));
        if (inbox.waitFor(kIdentityReplyStart, 2s)) {
            roundTrips.push_back(Clock::now() - sent);
        } else if (xruns.count() != xrunsBefore) {
            ++disturbed;
        } else {
            ++lost;
        }
        backend.closeOutput();
        CloseInput(backend);
    }
    EXPECT_EQ(lost, 0);
    RecordProperty("rounds_lost_to_xruns", std::to_string(disturbed));
    if (!roundTrips.empty()) {
        std::sort(roundTrips.begin(), roundTrips.end());
        const auto median = std::chrono::duration_cast<std::chrono::microseconds>(
            roundTrips[roundTrips.size() / 2]);
        RecordProperty("median_round_trip_us", std::to_string(median.count()));
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, FirstMessageAfterOpening, ::testing::Values(64, 256),
                         [](const auto& info) { return "Frames" + std::to_string(info.param); });

} // namespace
} // namespace quorvane::e2e
