#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// What the host's MIDI service reports for one direction. Ports are numbered from 0; `names`
// holds the names of ports 0, 1, 2, ... in order and may be shorter than `count` when the
// service could not describe a port (the listing stops there).
struct PortListing {
    std::size_t count = 0;
    std::vector<std::string> names;
};

// The small layer between the link and a MIDI service (a real one through RtMidi, or the
// in-process loopback to the board simulator). Every call except the input handler comes from
// one thread, the link's caller.
class MidiBackend {
public:
    // Receives one complete incoming message (SysEx or short). Runs on the backend's own thread:
    // it must copy what it needs and return quickly.
    using InputHandler = std::function<void(std::span<const std::uint8_t> message)>;

    virtual ~MidiBackend() = default;

    // Ports of the service, excluding the link's own ports.
    virtual PortListing listOutputPorts() = 0;
    virtual PortListing listInputPorts() = 0;

    // Open the given port; false when it refuses. `openInput` registers the handler before input
    // starts flowing. Both return only when the connection carries messages.
    virtual bool openOutput(std::size_t port) = 0;
    virtual bool openInput(std::size_t port, InputHandler handler) = 0;

    // Why the last openOutput or openInput that failed did, in words for the user, where the
    // service tells more than that the port refused (another program holds it, say); empty
    // otherwise.
    virtual std::string openProblem() { return {}; }

    virtual void closeOutput() = 0;
    // False while the input port cannot be closed yet; the caller retries. Once it returns true
    // the handler is never called again.
    virtual bool closeInput() = 0;

    // Hands one complete SysEx message (F0 ... F7) to the service; false when it refuses.
    virtual bool sendSysEx(std::span<const std::uint8_t> message) = 0;
    // True while the last accepted SysEx message is still queued in the service. Services that
    // cannot tell report false; the link adds the wire time itself.
    virtual bool isSending() = 0;
    // Sends one channel message of one to three bytes; false when it refuses.
    virtual bool sendShortMessage(std::span<const std::uint8_t> message) = 0;
    // True while a message that the service accepted may still be waiting in it to go out on the
    // port (a service that passes messages on at its next cycle, say): closing the output now
    // would lose it. Services that pass every message on before accepting the next report false.
    virtual bool isOutputQueued() = 0;

    static constexpr std::size_t kAnyLength = SIZE_MAX;
    // The longest message that reaches the open output port whole: a service that passes
    // messages on through a buffer of fixed size cuts longer ones. kAnyLength where nothing
    // does.
    virtual std::size_t longestWholeMessage() { return kAnyLength; }
};

} // namespace quorvane
