#pragma once

#include "link/ForwardingBackend.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvane::testing {

// Passes everything to another service, except that the SysEx messages beginning with a chosen
// prefix are lost on the way: the board never sees them and so never answers. A test can also
// act at the moment a chosen SysEx message is about to go out.
class DroppingBackend final : public ForwardingBackend {
public:
    explicit DroppingBackend(MidiBackend& inner) : ForwardingBackend(inner) {}

    // Called only from the test's thread, like every call of the link.
    void dropSysExStartingWith(std::vector<std::uint8_t> prefix) { prefix_ = std::move(prefix); }
    void actBeforeSysExStartingWith(std::vector<std::uint8_t> prefix,
                                    std::function<void()> action) {
        actionPrefix_ = std::move(prefix);
        action_ = std::move(action);
    }

    bool sendSysEx(std::span<const std::uint8_t> message) override;

private:
    std::optional<std::vector<std::uint8_t>> prefix_;
    std::vector<std::uint8_t> actionPrefix_;
    std::function<void()> action_;
};

} // namespace quorvane::testing
