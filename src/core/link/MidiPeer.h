#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace quorvane {

// The far end of an in-process MIDI cable: what the editor's messages reach and what sends
// messages back. A backend without a real service (the loopback) connects the link to one.
class MidiPeer {
public:
    // Called with each message for the editor, on the peer's own thread.
    using Transmitter = std::function<void(std::span<const std::uint8_t> message)>;

    virtual ~MidiPeer() = default;

    // Any message from the editor, SysEx or channel message, from any thread.
    virtual void receive(std::span<const std::uint8_t> message) = 0;
    // Sets where the peer's messages go (empty: nowhere). Waits for a transmission in progress,
    // so the old transmitter is unused once this returns; must not be called from inside it.
    virtual void setTransmitter(Transmitter transmitter) = 0;
};

} // namespace quorvane
