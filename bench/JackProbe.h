#pragma once

#include "Statistics.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace quorvane::bench {

// A JACK client with one MIDI input that notes when each channel message reaches it. Connected
// to the port that also feeds the simulator, it sees every message in the same process cycle as
// the simulator does.
class JackProbe {
public:
    struct Arrival {
        Clock::time_point at;
        std::array<std::uint8_t, 3> bytes;
    };

    // Opens the client on the server of the environment (JACK_DEFAULT_SERVER).
    JackProbe();
    ~JackProbe();
    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    bool opened() const { return client_ != nullptr; }
    // Connects the probe's input to `source`, a port's full name; false when JACK refuses.
    bool listenTo(const std::string& source);
    // The full names of the ports connected to `port`.
    std::vector<std::string> connectionsOf(const std::string& port) const;
    // Duration of one process cycle.
    std::chrono::microseconds period() const;

    // Forgets what arrived so far; returns once the process thread has done so.
    void clear();
    // What arrived since the last `clear`, in order; at most `kCapacity` messages are kept.
    std::vector<Arrival> arrivals() const;

    static constexpr std::size_t kCapacity = 4096;

private:
    static int Process(std::uint32_t frames, void* self);

    ::_jack_client* client_ = nullptr;
    ::_jack_port* input_ = nullptr;
    // Written only by the process thread, up to `count_`, which it publishes with release; it
    // starts again from 0 when asked through `clearRequested_`.
    std::array<Arrival, kCapacity> arrivals_{};
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> clearRequested_{false};
};

} // namespace quorvane::bench
