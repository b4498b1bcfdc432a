/*
 * Timestamps MIDI messages on JACK's process thread and hands them to another thread without a
 * lock. The constructor opens, sets up and activates the client; if a step fails, `client_` stays
 * null, which `opened()` reports. Each cycle then fills a fixed array and publishes its length
 * through `count_`, and readers copy only that much.
 */
#include "JackProbe.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <thread>

namespace quorvane::bench {

JackProbe::JackProbe() {
    jack_status_t status{};
    client_ = jack_client_open("quorvane-bench-probe", JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    input_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The callback has to be set before activation, as JACK refuses it on an active client.
    if (input_ == nullptr || jack_set_process_callback(client_, &JackProbe::Process, this) != 0 ||
        jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackProbe::~JackProbe() {
    if (client_ != nullptr) {
        // Ends the process cycles before the members that the callback writes to go away.
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool JackProbe::listenTo(const std::string& source) {
    return jack_connect(client_, source.c_str(), jack_port_name(input_)) == 0;
}

std::vector<std::string> JackProbe::connectionsOf(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* found = jack_port_by_name(client_, port.c_str());
    if (found == nullptr) {
        return names;
    }
    // This variant also works for ports of other clients; it gives null when nothing is connected,
    // and the array is the caller's to free.
    if (const char** connections = jack_port_get_all_connections(client_, found)) {
        for (const char** name = connections; *name != nullptr; ++name) {
            names.emplace_back(*name);
        }
        jack_free(static_cast<void*>(connections));
    }
    return names;
}

std::chrono::microseconds JackProbe::period() const {
    // For example, 64 frames at 48000 Hz last 1333.3 µs, cut to 1333.
    const double seconds = static_cast<double>(jack_get_buffer_size(client_)) /
                           static_cast<double>(jack_get_sample_rate(client_));
    return std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

// Only the process thread writes `count_`, so the reset is requested by flag; the wait ends only
// if cycles are running.
void JackProbe::clear() {
    clearRequested_.store(true, std::memory_order_release);
    while (clearRequested_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

std::vector<JackProbe::Arrival> JackProbe::arrivals() const {
    const std::size_t count = count_.load(std::memory_order_acquire);
    return {arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(count)};
}

int JackProbe::Process(std::uint32_t frames, void* self) {
    auto& probe = *static_cast<JackProbe*>(self);
    // One clock reading per cycle: every message of the cycle becomes visible to its readers,
    // the simulator among them, at the same moment.
    const auto now = Clock::now();
    void* buffer = jack_port_get_buffer(probe.input_, frames);
    const std::uint32_t events = jack_midi_get_event_count(buffer);
    std::size_t count = probe.count_.load(std::memory_order_relaxed);
    // Resetting before the events are read keeps this cycle's messages, from index 0.
    if (probe.clearRequested_.load(std::memory_order_acquire)) {
        count = 0;
    }
    for (std::uint32_t i = 0; i < events && count < kCapacity; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) {
            continue;
        }
        Arrival& arrival = probe.arrivals_[count++];
        arrival.at = now;
        arrival.bytes = {};
        // Longer messages are cut to three bytes and shorter ones keep zeros at the end: C0 05 is
        // stored as C0 05 00.
        for (std::size_t k = 0; k < event.size && k < arrival.bytes.size(); ++k) {
            arrival.bytes[k] = event.buffer[k];
        }
    }
    // The count goes out before the flag falls, so whoever sees the flag down also sees this
    // count.
    probe.count_.store(count, std::memory_order_release);
    probe.clearRequested_.store(false, std::memory_order_release);
    return 0;
}

} // namespace quorvane::bench
