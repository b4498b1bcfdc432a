#pragma once

#include "MidiService.h"
#include "MidiStreamAssembler.h"
#include "link/MidiBackend.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// The link's backend over the host's MIDI service through RtMidi: CoreMIDI on macOS, WinMM on
// Windows, the ALSA sequencer on Linux with a running JACK server as the fallback, or the one
// of the two that the caller chose.
//
// Ports are listed by RtMidi's names shortened to 31 bytes, distinct names staying distinct, and
// without the backend's own ports, which JACK and ALSA list alongside everyone else's. A port is
// the backend's own when it belongs to one of the backend's two clients; on JACK each is learnt
// when its object first opens a port, the ALSA service knows both. ALSA keeps a port that opened
// once until its object goes. The visible numbers are mapped back to RtMidi's by full name when
// a port is opened. On JACK an opened port is handed back only once its connection has carried
// a few process cycles, since a message sent any sooner can be lost; sends are refused instead
// of blocking once the server has died or stalls. Sends are refused when the output no longer
// reaches the port it was opened to (the device went away) and when the service refuses them,
// also where RtMidi reports that only as a warning. The service is connected at the first
// listing; a server that has gone leaves no ports to list, and the next listing while nothing
// is open connects afresh, so a restarted server is found. On JACK a listing also connects
// afresh, opening the open ports again to where they were, once the graph has seen many
// clients, ports and connections go (PipeWire's libjack can crash listing ports in a client that
// has seen too many go). On PipeWire the backend asks for short cycles while it exchanges
// messages (see rtmidi::ShortCycleRequest). A server that has stalled is not waited for: sends
// fail, and closing a port leaves the service to close on a thread of its own.
//
// On ALSA a patchbay may connect the backend's ports while they are closed: opening one to the
// port it is connected to already succeeds. A device that comes back at the same address, and a
// connection that a patchbay removes, leave the output unsubscribed: sends are refused then too.
class RtMidiBackend final : public MidiBackend {
public:
    using ServiceOpener =
        std::function<std::optional<rtmidi::MidiService>(const rtmidi::ClientNames& names)>;

    // `clientName` names the backend's clients on the service: "<name> In", "<name> Out" and,
    // on JACK, a port-less "<name> Watch". `api` chooses the service.
    explicit RtMidiBackend(std::string clientName = "Quorvane",
                           rtmidi::MidiApiChoice api = rtmidi::MidiApiChoice::Automatic);
    // Opens the service with `open`: tests hand in a model of one.
    RtMidiBackend(std::string clientName, ServiceOpener open);
    ~RtMidiBackend() override;
    RtMidiBackend(const RtMidiBackend&) = delete;
    RtMidiBackend& operator=(const RtMidiBackend&) = delete;

    PortListing listOutputPorts() override;
    PortListing listInputPorts() override;
    bool openOutput(std::size_t port) override;
    bool openInput(std::size_t port, InputHandler handler) override;
    void closeOutput() override;
    bool closeInput() override;
    bool sendSysEx(std::span<const std::uint8_t> message) override;
    // RtMidi tells nothing about a message in transit; the link adds the wire time itself.
    bool isSending() override { return false; }
    bool sendShortMessage(std::span<const std::uint8_t> message) override;
    // On JACK a message waits in RtMidi's ring until the output client's next process cycle;
    // the other services pass it on within the send.
    bool isOutputQueued() override;
    // On PipeWire's JACK service, what its bridge to an ALSA MIDI port passes whole.
    std::size_t longestWholeMessage() override;

    std::string openProblem() override { return openProblem_; }

    // The API in use ("alsa", "jack", "core", "winmm"); empty before the first listing and while
    // no service is available.
    std::string apiName() const;

private:
    enum Direction : std::size_t { Output = 0, Input = 1 };
    struct Side {
        bool open = false;
        std::string client;                // the object's client: ALSA number, JACK name
        std::string target;                // RtMidi's name of the connected port
        std::vector<std::string> ownPorts; // on JACK, our port's full name while open
        std::vector<std::string> visible;  // RtMidi's names behind the last listing's numbers
    };

    void connectService();
    void reconnectIfNeeded();
    void replaceService();
    void reopenOnFreshClients();
    bool serviceUsable() const;
    bool serverStalled() const;
    void abandonService();
    std::string requestedClient(Direction direction) const;
    rtmidi::MidiObject& object(Direction direction);
    bool isOwn(const std::string& listedName) const;
    PortListing list(Direction direction);
    bool open(Direction direction, std::size_t port);
    bool openTarget(Direction direction, const std::string& target);
    bool carriesMessages(const Side& side) const;
    void closePort(Direction direction);
    void disconnectBeforeClosing(const Side& side);
    bool outputReachesTarget();
    bool send(std::span<const std::uint8_t> message);
    void renewCycleRequest();
    std::chrono::milliseconds stallLimit() const;
    static void OnInput(double timeStamp, std::vector<unsigned char>* message, void* self);

    const std::string clientName_;
    const ServiceOpener open_;
    std::optional<rtmidi::MidiService> service_;
    std::array<Side, 2> sides_;
    std::string openProblem_;
    rtmidi::JackSendBudget budget_;
    // Services being closed on a thread of their own, as their server had stalled.
    std::shared_ptr<std::atomic<int>> closingElsewhere_ = std::make_shared<std::atomic<int>>(0);

    // Shared with the service's input thread: `handler_` and `assembler_` belong to that thread
    // while `accepting_` is set, and to the caller's thread once it is cleared and no callback
    // is running.
    InputHandler handler_;
    rtmidi::MidiStreamAssembler assembler_;
    std::atomic<bool> accepting_{false};
    std::atomic<int> callbacksRunning_{0};
};

} // namespace quorvane
