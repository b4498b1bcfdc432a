#pragma once

#include "MidiService.h"
#include "MidiStreamAssembler.h"
#include "link/MidiBackend.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// The link's backend over the host's MIDI service through RtMidi: CoreMIDI on macOS, WinMM on
// Windows, the ALSA sequencer on Linux with a running JACK server as the fallback, or the one
// of the two that the caller chose.
//
// Ports are listed by RtMidi's names cut to 31 characters, without the backend's own ports
// (which JACK and ALSA list alongside everyone else's); the visible numbers are mapped back to
// RtMidi's by name when a port is opened. On JACK an opened port is handed back only once its
// connection has carried a few process cycles, since a message sent any sooner can be lost;
// sends are refused instead of blocking once the server has died or stalls, or when the port
// has lost its connection (the device went away). The service is connected at the first
// listing; a server that has gone leaves no ports to list, and the next listing while nothing
// is open connects afresh, so a restarted server is found.
class RtMidiBackend final : public MidiBackend {
public:
    // `clientName` names the backend's clients on the service: "<name> In", "<name> Out" and,
    // on JACK, a port-less "<name> Watch". `api` chooses the service.
    explicit RtMidiBackend(std::string clientName = "Quorvane",
                           rtmidi::MidiApiChoice api = rtmidi::MidiApiChoice::Automatic);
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

    // The API in use ("alsa", "jack", "core", "winmm"); empty before the first listing and while
    // no service is available.
    std::string apiName() const;

private:
    enum Direction : std::size_t { Output = 0, Input = 1 };
    struct Side {
        bool open = false;
        std::string target;                // RtMidi's name of the connected port
        std::vector<std::string> ownPorts; // our port as the other direction lists it
        std::vector<std::string> visible;  // RtMidi's names behind the last listing's numbers
    };

    void connectService();
    void reconnectIfGone();
    bool serviceUsable() const;
    RtMidi& object(Direction direction);
    PortListing list(Direction direction);
    bool open(Direction direction, std::size_t port);
    bool carriesMessages(const Side& side) const;
    void closePort(Direction direction);
    void disconnectBeforeClosing(const Side& side);
    bool outputConnected() const;
    bool send(std::span<const std::uint8_t> message);
    std::chrono::milliseconds stallLimit() const;
    static void OnInput(double timeStamp, std::vector<unsigned char>* message, void* self);

    const std::string clientName_;
    const rtmidi::MidiApiChoice apiChoice_;
    std::optional<rtmidi::MidiService> service_;
    std::array<Side, 2> sides_;
    rtmidi::JackSendBudget budget_;

    // Shared with the service's input thread: `handler_` and `assembler_` belong to that thread
    // while `accepting_` is set, and to the caller's thread once it is cleared and no callback
    // is running.
    InputHandler handler_;
    rtmidi::MidiStreamAssembler assembler_;
    std::atomic<bool> accepting_{false};
    std::atomic<int> callbacksRunning_{0};
};

} // namespace quorvane
