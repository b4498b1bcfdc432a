/*
 * Connects a MidiPeer to the backend interface without any device: forward() hands outgoing
 * messages to the peer, and deliver(), installed as the peer's transmitter, hands its replies to
 * the input handler. One mutex guards the ports, refusals, output flag and handler, since replies
 * and calls may come on different threads. The port index is only checked against the listing;
 * whichever is opened reaches the same peer.
 */
#include "LoopbackBackend.h"

namespace quorvane {

LoopbackBackend::LoopbackBackend(MidiPeer& peer, Ports ports)
    : peer_(peer), ports_(std::move(ports)) {
    peer_.setTransmitter([this](std::span<const std::uint8_t> message) { deliver(message); });
}

LoopbackBackend::~LoopbackBackend() {
    // The transmitter captures `this`, so it is taken out before the members it uses are
    // destroyed.
    peer_.setTransmitter({});
}

void LoopbackBackend::setPorts(Ports ports) {
    const std::lock_guard lock(mutex_);
    ports_ = std::move(ports);
}

void LoopbackBackend::setRefusals(Refusals refusals) {
    const std::lock_guard lock(mutex_);
    refusals_ = refusals;
}

PortListing LoopbackBackend::listOutputPorts() {
    const std::lock_guard lock(mutex_);
    return ports_.outputs;
}

PortListing LoopbackBackend::listInputPorts() {
    const std::lock_guard lock(mutex_);
    return ports_.inputs;
}

bool LoopbackBackend::openOutput(std::size_t port) {
    const std::lock_guard lock(mutex_);
    if (refusals_.openOutput || port >= ports_.outputs.count) {
        return false;
    }
    outputOpen_ = true;
    return true;
}

bool LoopbackBackend::openInput(std::size_t port, InputHandler handler) {
    const std::lock_guard lock(mutex_);
    if (refusals_.openInput || port >= ports_.inputs.count) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void LoopbackBackend::closeOutput() {
    const std::lock_guard lock(mutex_);
    outputOpen_ = false;
}

bool LoopbackBackend::closeInput() {
    const std::lock_guard lock(mutex_);
    if (refusals_.closeInputRefusals > 0) {
        // With 2 set, two calls fail and leave the handler in place; the third clears it.
        --refusals_.closeInputRefusals;
        return false;
    }
    handler_ = {};
    return true;
}

bool LoopbackBackend::sendSysEx(std::span<const std::uint8_t> message) {
    return forward(message);
}

bool LoopbackBackend::sendShortMessage(std::span<const std::uint8_t> message) {
    return forward(message);
}

bool LoopbackBackend::forward(std::span<const std::uint8_t> message) {
    {
        const std::lock_guard lock(mutex_);
        if (!outputOpen_ || refusals_.send) {
            return false;
        }
    }
    // Called with the mutex released: a peer replying from within receive() would enter deliver(),
    // which locks the same non-recursive mutex.
    peer_.receive(message);
    return true;
}

void LoopbackBackend::deliver(std::span<const std::uint8_t> message) {
    // Held while the handler runs so that a closed input never sees another message.
    const std::lock_guard lock(mutex_);
    if (handler_) {
        handler_(message);
    }
}

} // namespace quorvane
