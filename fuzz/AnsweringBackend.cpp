/*
 * Stands in for a MIDI backend with a single input port: it records each sent message and delivers
 * the answers from within the send call, before that call returns.
 */
#include "AnsweringBackend.h"

namespace quorvane::fuzz {

bool AnsweringBackend::openInput(std::size_t port, InputHandler handler) {
    if (port != 0) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

bool AnsweringBackend::closeInput() {
    handler_ = nullptr;
    return true;
}

bool AnsweringBackend::sendSysEx(std::span<const std::uint8_t> message) {
    sent_.emplace_back(message.begin(), message.end());
    for (const Bytes& reply : answer_(message)) {
        // With the input closed, the message is still recorded and answered, but the replies are
        // dropped.
        if (handler_) {
            handler_(reply);
        }
    }
    return true;
}

LinkTiming NoWaits() {
    LinkTiming timing;
    timing.afterSend = {};
    timing.poll = {};
    timing.replyGrace = {};
    timing.identityWait = {};
    timing.byteTime = {};
    return timing;
}

// Ports are enumerated before index 0 is selected on both sides.
bool OpenFirstPorts(MidiLink& link) {
    link.EnumerateMidiPorts();
    link.SelectedInputPort = 0;
    link.SelectedOutputPort = 0;
    return link.OpenMidi() == 0;
}

} // namespace quorvane::fuzz
