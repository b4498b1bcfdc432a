#pragma once

#include "link/MidiBackend.h"
#include "link/MidiPeer.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

struct LoopbackPorts {
    PortListing outputs{1, {"Loopback Out"}};
    PortListing inputs{1, {"Loopback In"}};
};

struct LoopbackRefusals {
    bool openOutput = false;
    bool openInput = false;
    bool send = false;
    int closeInputRefusals = 0; // how many close attempts fail before one succeeds
};

// A MIDI service that exists only inside the process: every port reaches one peer (the board
// simulator in the tests). Messages to the board go straight to the peer; its replies arrive on
// the peer's thread, as input does from a real service. The port listing and refusals can be set
// up to reproduce what real services do.
class LoopbackBackend final : public MidiBackend {
public:
    using Ports = LoopbackPorts;
    using Refusals = LoopbackRefusals;

    explicit LoopbackBackend(MidiPeer& peer, Ports ports = {});
    ~LoopbackBackend() override;

    void setPorts(Ports ports);
    void setRefusals(Refusals refusals);

    PortListing listOutputPorts() override;
    PortListing listInputPorts() override;
    bool openOutput(std::size_t port) override;
    bool openInput(std::size_t port, InputHandler handler) override;
    void closeOutput() override;
    bool closeInput() override;
    bool sendSysEx(std::span<const std::uint8_t> message) override;
    bool isSending() override { return false; }
    bool sendShortMessage(std::span<const std::uint8_t> message) override;
    bool isOutputQueued() override { return false; }

private:
    bool forward(std::span<const std::uint8_t> message);
    void deliver(std::span<const std::uint8_t> message);

    MidiPeer& peer_;
    mutable std::mutex mutex_;
    Ports ports_;
    Refusals refusals_;
    bool outputOpen_ = false;
    InputHandler handler_;
};

} // namespace quorvane
