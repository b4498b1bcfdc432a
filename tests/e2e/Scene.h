#pragma once

#include "TestProcesses.h"
#include "link/MidiBackend.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane::e2e {

// A private JACK server (jackd or PipeWire) with the simulator program on it. Members stop in
// reverse order: the simulator before the server.
struct Scene {
    explicit Scene(std::vector<std::string> simulatorOptions = {},
                   std::optional<int> periodFrames = std::nullopt)
        : server(periodFrames), simulator(std::move(simulatorOptions)) {}

    // Starts both; false with the reason in `failure`.
    bool start(std::string& failure) {
        return server.start(failure) && simulator.start(failure) && checkApi(failure);
    }

    PrivateJackServer server;
    SimulatorProgram simulator;

private:
    bool checkApi(std::string& failure) {
        if (simulator.api == "jack") {
            return true;
        }
        failure = "the simulator runs on \"" + simulator.api + "\", not on JACK";
        return false;
    }
};

// Where a listed port sits in a listing; nullopt when it is not there.
inline std::optional<std::size_t> IndexOf(const PortListing& listing, const std::string& name) {
    const std::string listed = ListedName(name);
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
        if (listing.names[i] == listed) {
            return i;
        }
    }
    return std::nullopt;
}

// Collects what an input handler receives, for the test's thread to wait on.
class Inbox {
public:
    MidiBackend::InputHandler handler() {
        return [this](std::span<const std::uint8_t> message) {
            {
                const std::lock_guard lock(mutex_);
                messages_.emplace_back(message.begin(), message.end());
            }
            arrived_.notify_all();
        };
    }

    // The first message received since the last `clear` that starts with `prefix`.
    std::optional<std::vector<std::uint8_t>> waitFor(const std::vector<std::uint8_t>& prefix,
                                                     std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        std::optional<std::vector<std::uint8_t>> found;
        arrived_.wait_for(lock, limit, [&] {
            for (const auto& message : messages_) {
                if (message.size() >= prefix.size() &&
                    std::equal(prefix.begin(), prefix.end(), message.begin())) {
                    found = message;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void clear() {
        const std::lock_guard lock(mutex_);
        messages_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::uint8_t>> messages_;
};

inline const std::vector<std::uint8_t> kIdentityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// The start of the simulator's identity reply.
inline const std::vector<std::uint8_t> kIdentityReplyStart{0xF0, 0x7E};

// A SysEx message of `length` bytes that the board ignores (another device number).
inline std::vector<std::uint8_t> FillerSysEx(std::size_t length) {
    std::vector<std::uint8_t> message(length, 0x55);
    message[0] = 0xF0;
    message[1] = 0x7D;
    message[2] = 0x00;
    message.back() = 0xF7;
    return message;
}

} // namespace quorvane::e2e
