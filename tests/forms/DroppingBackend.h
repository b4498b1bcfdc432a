#pragma once

#include "link/MidiBackend.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvane::testing {

// Passes everything to another service, except that the SysEx messages beginning with a chosen
// prefix are lost on the way: the board never sees them and so never answers. A test can also
// act at the moment a chosen SysEx message is about to go out.
class DroppingBackend final : public MidiBackend {
public:
    explicit DroppingBackend(MidiBackend& inner) : inner_(inner) {}

    // Called only from the test's thread, like every call of the link.
    void dropSysExStartingWith(std::vector<std::uint8_t> prefix) { prefix_ = std::move(prefix); }
    void actBeforeSysExStartingWith(std::vector<std::uint8_t> prefix,
                                    std::function<void()> action) {
        actionPrefix_ = std::move(prefix);
        action_ = std::move(action);
    }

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
    bool isOutputQueued() override { return inner_.isOutputQueued(); }

private:
    MidiBackend& inner_;
    std::optional<std::vector<std::uint8_t>> prefix_;
    std::vector<std::uint8_t> actionPrefix_;
    std::function<void()> action_;
};

} // namespace quorvane::testing
