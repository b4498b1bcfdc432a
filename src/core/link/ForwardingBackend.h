#pragma once

#include "link/MidiBackend.h"

#include <utility>

namespace quorvane {

// Passes every call on to another backend. Backends that watch or alter the traffic of another
// one derive from it and override only the calls they change; `inner` must outlive them.
class ForwardingBackend : public MidiBackend {
public:
    explicit ForwardingBackend(MidiBackend& inner) : inner_(inner) {}

    PortListing listOutputPorts() override { return inner_.listOutputPorts(); }
    PortListing listInputPorts() override { return inner_.listInputPorts(); }
    bool openOutput(std::size_t port) override { return inner_.openOutput(port); }
    bool openInput(std::size_t port, InputHandler handler) override {
        return inner_.openInput(port, std::move(handler));
    }
    std::string openProblem() override { return inner_.openProblem(); }
    void closeOutput() override { inner_.closeOutput(); }
    bool closeInput() override { return inner_.closeInput(); }
    bool sendSysEx(std::span<const std::uint8_t> message) override {
        return inner_.sendSysEx(message);
    }
    bool isSending() override { return inner_.isSending(); }
    bool sendShortMessage(std::span<const std::uint8_t> message) override {
        return inner_.sendShortMessage(message);
    }
    bool isOutputQueued() override { return inner_.isOutputQueued(); }
    std::size_t longestWholeMessage() override { return inner_.longestWholeMessage(); }

protected:
    MidiBackend& inner() { return inner_; }

private:
    MidiBackend& inner_;
};

} // namespace quorvane
