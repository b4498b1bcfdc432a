#pragma once

#include "link/MidiBackend.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane::testing {

// Passes everything to another service, except that the SysEx messages beginning with a chosen
// prefix are lost on the way: the board never sees them and so never answers.
class DroppingBackend final : public MidiBackend {
public:
    explicit DroppingBackend(MidiBackend& inner) : inner_(inner) {}

    // Called only from the test's thread, like every call of the link.
    void dropSysExStartingWith(std::vector<std::uint8_t> prefix) { prefix_ = std::move(prefix); }

    PortListing listOutputPorts() override { return inner_.listOutputPorts(); }
    PortListing listInputPorts() override { return inner_.listInputPorts(); }
    bool openOutput(std::size_t port) override { return inner_.openOutput(port); }
    bool openInput(std::size_t port, InputHandler handler) override {
        return inner_.openInput(port, std::move(handler));
    }
    void closeOutput() override { inner_.closeOutput(); }
    bool closeInput() override { return inner_.closeInput(); }
    bool sendSysEx(std::span<const std::uint8_t> message) override;
    bool isSending() override { return inner_.isSending(); }
    bool sendShortMessage(std::span<const std::uint8_t> message) override {
        return inner_.sendShortMessage(message);
    }

private:
    MidiBackend& inner_;
    std::optional<std::vector<std::uint8_t>> prefix_;
};

} // namespace quorvane::testing
