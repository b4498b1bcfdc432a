// The RtMidi backend on the ALSA sequencer, through a model of what RtMidi 5.0's ALSA objects
// do: the editor picks the sequencer first on Linux, and these machines have none.

#include "AlsaMidiService.h"
#include "AlsaSequencerModel.h"
#include "CaseNames.h"
#include "RtMidiBackend.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace quorvane {
namespace {

using testing::AlsaSequencerModel;
using Bytes = std::vector<std::uint8_t>;

const Bytes kIdentityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
const Bytes kNote{0x90, 0x3C, 0x40};

// A desktop's sequencer: the kernel's MIDI through port, a one-port interface that the board
// hangs on, a two-port interface, and a second copy of the editor whose clients are named as
// ours and have their ports open.
struct Desktop {
    Desktop() {
        model.addPort(model.addClient("Midi Through", 14), "Midi Through Port-0", true, true);
        board = model.addPort(model.addClient("UM-ONE", 24), "UM-ONE MIDI 1", true, true);
        const int scarlett = model.addClient("Scarlett 18i20 USB", 28);
        model.addPort(scarlett, "Scarlett 18i20 USB MIDI 1", true, true);
        secondScarlettPort = model.addPort(scarlett, "Scarlett 18i20 USB MIDI 2", true, true);
        model.addPort(model.addClient("Quorvane In"), "in", false, true);
        model.addPort(model.addClient("Quorvane Out"), "out", true, false);
        backend.emplace("Quorvane", [this](const rtmidi::ClientNames& names) {
            return rtmidi::MakeAlsaMidiService(
                model.makeWatcher(names.watcher), [&] { return model.makeInput(names.input); },
                [&] { return model.makeOutput(names.output); });
        });
    }

    // Opens both directions on the ports listed under these names.
    ::testing::AssertionResult open(const std::string& output, const std::string& input) {
        const PortListing outputs = backend->listOutputPorts();
        const PortListing inputs = backend->listInputPorts();
        const auto at = [](const PortListing& listing, const std::string& name) {
            return std::find(listing.names.begin(), listing.names.end(), name) -
                   listing.names.begin();
        };
        const auto outputPort = static_cast<std::size_t>(at(outputs, output));
        const auto inputPort = static_cast<std::size_t>(at(inputs, input));
        if (!backend->openOutput(outputPort)) {
            return ::testing::AssertionFailure() << "the output did not open on " << output;
        }
        if (!backend->openInput(inputPort, [this](std::span<const std::uint8_t> message) {
                received.emplace_back(message.begin(), message.end());
            })) {
            return ::testing::AssertionFailure() << "the input did not open on " << input;
        }
        return ::testing::AssertionSuccess();
    }

    void close() {
        backend->closeOutput();
        while (!backend->closeInput()) {
        }
    }

    AlsaSequencerModel model;
    AlsaSequencerModel::Address board;
    AlsaSequencerModel::Address secondScarlettPort;
    std::vector<Bytes> received;
    std::optional<RtMidiBackend> backend; // last: its objects go before the sequencer
};

TEST(RtMidiBackendOnAlsa, HidesItsOwnPortsThroughCloseListOpenCycles) {
    Desktop desktop;
    // The other copy of the editor is another program: its ports are listed.
    const std::vector<std::string> destinations{
        "Midi Through:Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 24:0", "Scarlett 18i20 USB:MIDI 1 28:0",
        "Scarlett 18i20 USB:MIDI 2 28:1", "Quorvane In:in 128:0"};
    const std::vector<std::string> sources{
        "Midi Through:Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 24:0", "Scarlett 18i20 USB:MIDI 1 28:0",
        "Scarlett 18i20 USB:MIDI 2 28:1", "Quorvane Out:out 129:0"};

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const PortListing outputs = desktop.backend->listOutputPorts();
        const PortListing inputs = desktop.backend->listInputPorts();
        EXPECT_EQ(outputs.names, destinations);
        EXPECT_EQ(outputs.count, destinations.size());
        EXPECT_EQ(inputs.names, sources);
        EXPECT_EQ(inputs.count, sources.size());

        ASSERT_TRUE(desktop.open("UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI 1 24:0"));
        ASSERT_TRUE(desktop.backend->sendSysEx(kIdentityRequest));
        EXPECT_EQ(desktop.model.deliveries().back(),
                  (AlsaSequencerModel::Delivery{desktop.board, kIdentityRequest}));
        desktop.received.clear();
        desktop.model.emit(desktop.board, kNote);
        EXPECT_EQ(desktop.received, std::vector<Bytes>{kNote});
        desktop.close();

        // The sequencer still lists the backend's ports (its watcher is client 130): RtMidi
        // keeps them until its objects go.
        const auto listed = desktop.model.listedNames(false);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "Quorvane In:in 131:0"), 1)
            << ::testing::PrintToString(listed);
    }
    // Other programs never saw the ports under any other name: patchbays keep the first name
    // they read, since kernels before 6.5 announce no rename.
    EXPECT_EQ(desktop.model.programPortNames(), (std::vector<std::string>{"out", "in"}));
}

// The board's interface is unplugged and plugged in again: the kernel gives it back its client
// number, and its port its number and name.
void Replug(AlsaSequencerModel& model, AlsaSequencerModel::Address board) {
    model.removeClient(board.client);
    model.addClient("UM-ONE", board.client);
    model.addPort(board.client, "UM-ONE MIDI 1", true, true);
}

struct RefusalCase {
    const char* name;
    void (*happen)(AlsaSequencerModel& model, AlsaSequencerModel::Address board);
    bool accepted;
};

void PrintTo(const RefusalCase& refusalCase, std::ostream* out) {
    *out << refusalCase.name;
}

class SendsOnAlsa : public ::testing::TestWithParam<RefusalCase> {};

// RtMidi reports a refused event only as a warning and sends to whatever subscriptions its port
// has, without a word when there are none: a send counts only when the event can arrive. A
// device that comes back at the same address comes back without our subscription, as does a
// port from which a patchbay removed it. The link turns a refusal into its failure result,
// which the live controls show.
TEST_P(SendsOnAlsa, SucceedOnlyWhenTheSequencerTakesThemToThePort) {
    Desktop desktop;
    DeviceSettings settings;
    MidiLink link(*desktop.backend, settings.MidiChannel);
    ASSERT_NE(link.EnumerateMidiPorts(), 0);
    link.SelectedOutputPort = 1; // the board's interface
    link.SelectedInputPort = 1;
    ASSERT_EQ(link.OpenMidi(), 0);
    GetParam().happen(desktop.model, desktop.board);

    EXPECT_EQ(desktop.backend->sendSysEx(kIdentityRequest), GetParam().accepted);
    EXPECT_EQ(link.SendControlChange(1, 64), GetParam().accepted ? 0 : 1);
    const auto expected = GetParam().accepted ? std::size_t{2} : std::size_t{0};
    EXPECT_EQ(desktop.model.deliveries().size(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendsOnAlsa,
    ::testing::Values(RefusalCase{"Taken", [](AlsaSequencerModel&, AlsaSequencerModel::Address) {},
                                  true},
                      RefusalCase{"RefusedByTheSequencer",
                                  [](AlsaSequencerModel& model, AlsaSequencerModel::Address) {
                                      model.refuseEvents();
                                  },
                                  false},
                      RefusalCase{"DeviceUnplugged",
                                  [](AlsaSequencerModel& model, AlsaSequencerModel::Address board) {
                                      model.removeClient(board.client);
                                  },
                                  false},
                      RefusalCase{"DeviceReplugged",
                                  [](AlsaSequencerModel& model, AlsaSequencerModel::Address board) {
                                      Replug(model, board);
                                  },
                                  false},
                      RefusalCase{"DisconnectedByAPatchbay",
                                  [](AlsaSequencerModel& model, AlsaSequencerModel::Address board) {
                                      model.disconnectAll(board);
                                  },
                                  false},
                      RefusalCase{"ReconnectedByAPatchbayAfterReplug",
                                  [](AlsaSequencerModel& model, AlsaSequencerModel::Address board) {
                                      Replug(model, board);
                                      model.connect(*model.programPort(true), board);
                                  },
                                  true}),
    testing::CaseName{});

TEST(RtMidiBackendOnAlsa, ShortenedNamesOpenTheirOwnPorts) {
    Desktop desktop;
    ASSERT_TRUE(desktop.open("Scarlett 18i20 USB:MIDI 2 28:1", "Scarlett 18i20 USB:MIDI 2 28:1"));

    ASSERT_TRUE(desktop.backend->sendShortMessage(kNote));
    EXPECT_EQ(desktop.model.deliveries(),
              (std::vector<AlsaSequencerModel::Delivery>{{desktop.secondScarlettPort, kNote}}));
    desktop.model.emit(desktop.secondScarlettPort, kIdentityRequest);
    EXPECT_EQ(desktop.received, std::vector<Bytes>{kIdentityRequest});
    desktop.close();
}

// Our ports live as long as the backend, so a patchbay may connect them while they are closed;
// RtMidi's request for the subscription that exists then fails. Opened on the port they are
// connected to, both directions work through that subscription, and closing stops the input.
TEST(RtMidiBackendOnAlsa, OpensPortsThatAPatchbayConnectedAlready) {
    Desktop desktop;
    ASSERT_TRUE(desktop.open("UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI 1 24:0"));
    desktop.close();
    desktop.model.connect(*desktop.model.programPort(true), desktop.board);
    desktop.model.connect(desktop.board, *desktop.model.programPort(false));

    ASSERT_TRUE(desktop.open("UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI 1 24:0"));
    ASSERT_TRUE(desktop.backend->sendShortMessage(kNote));
    EXPECT_EQ(desktop.model.deliveries(),
              (std::vector<AlsaSequencerModel::Delivery>{{desktop.board, kNote}}));
    desktop.model.emit(desktop.board, kIdentityRequest);
    EXPECT_EQ(desktop.received, std::vector<Bytes>{kIdentityRequest});

    desktop.close();
    desktop.model.emit(desktop.board, kNote);
    EXPECT_EQ(desktop.received, std::vector<Bytes>{kIdentityRequest});
    EXPECT_FALSE(desktop.backend->sendShortMessage(kNote));
}

// The kernel refuses an event for a program whose queue is full when RtMidi drains alsa-lib's
// output buffer, and RtMidi ignores what the drain returns: the event waits in the buffer, and
// the backend cannot see it. What does show is the send whose event no longer fits beside the
// waiting ones (16 KB); it fails and never arrives. The waiting ones go out, late, once the
// program reads again.
TEST(RtMidiBackendOnAlsa, RefusalsAtTheDrainShowOnceRtMidisBufferIsFull) {
    Desktop desktop;
    const auto program =
        desktop.model.addPort(desktop.model.addClient("Sampler"), "in", false, true);
    const PortListing outputs = desktop.backend->listOutputPorts();
    const auto listed = std::find(outputs.names.begin(), outputs.names.end(), "Sampler:in 130:0");
    ASSERT_NE(listed, outputs.names.end());
    ASSERT_TRUE(
        desktop.backend->openOutput(static_cast<std::size_t>(listed - outputs.names.begin())));
    desktop.model.setQueueFull(program, true);

    Bytes block(2048, 0x11);
    block.front() = 0xF0;
    block.back() = 0xF7;
    int reportedSent = 0;
    while (reportedSent < 20 && desktop.backend->sendSysEx(block)) {
        ++reportedSent;
    }
    // 2048 bytes and the 28-byte event record each: the eighth does not fit in 16 384.
    EXPECT_EQ(reportedSent, 7);
    EXPECT_TRUE(desktop.model.deliveries().empty());

    desktop.model.setQueueFull(program, false);
    ASSERT_TRUE(desktop.backend->sendShortMessage(kNote));
    std::vector<AlsaSequencerModel::Delivery> expected(7, {program, block});
    expected.push_back({program, kNote});
    EXPECT_EQ(desktop.model.deliveries(), expected);
    desktop.backend->closeOutput();
}

// The service knows its objects' clients only when each object brought exactly one new client of
// this thread; otherwise there is no service rather than a guess, which would hide other ports.
TEST(AlsaMidiService, IsRefusedWhenItCannotTellItsObjectsClients) {
    AlsaSequencerModel model;
    std::unique_ptr<rtmidi::MidiOutObject> meanwhile;
    const auto input = [&] {
        // Another object of this thread appears together with the input's.
        meanwhile = model.makeOutput("Elsewhere");
        return model.makeInput("Quorvane In");
    };
    const auto output = [&] { return model.makeOutput("Quorvane Out"); };
    EXPECT_FALSE(rtmidi::MakeAlsaMidiService(model.makeWatcher("Quorvane Watch"), input, output));
    EXPECT_FALSE(rtmidi::MakeAlsaMidiService(nullptr, input, output));

    const auto service = rtmidi::MakeAlsaMidiService(
        model.makeWatcher("Quorvane Watch"), [&] { return model.makeInput("Quorvane In"); },
        output);
    ASSERT_TRUE(service);
    EXPECT_NE(service->alsaInputClient, service->alsaOutputClient);
    EXPECT_EQ(model.listedNames(true).size(), 0U); // no port made to learn them
}

} // namespace
} // namespace quorvane
