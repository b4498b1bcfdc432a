#pragma once

#include "IgnoredByThreadSanitizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::e2e {

// A JACK client of the test process with an input port "in", which it reads only late in each
// cycle, a third of a period after the cycle began, as a busy program or a device's driver may;
// and an output port "out", which sends nothing, for the input side of a link. A port that goes
// away while the reader waits takes what it carried along, unread; a message that is still on
// its way when its sender closes the port is lost that way. The reader keeps every message it
// reads, and counts the cycles in which its wait overran the cycle's end (a busy machine
// oversleeps): what such a cycle carried may be gone whatever the sender did, and PipeWire does
// not always report that as an xrun.
class LateReader {
public:
    explicit LateReader(const std::string& clientName = "late reader") {
        // PipeWire's libjack turns a note-on of velocity 0 into a note-off unless asked not to;
        // the reader keeps what was sent. jackd ignores the setting.
        setenv("PIPEWIRE_PROPS", "{ jack.fix-midi-events = false }", 0);
        jack_status_t status{};
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (client_ == nullptr) {
            return;
        }
        name_ = jack_get_client_name(client_);
        input_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        output_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        rate_ = jack_get_sample_rate(client_);
        jack_set_process_callback(client_, &LateReader::Process, this);
        if (input_ == nullptr || output_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~LateReader() {
        if (client_ != nullptr) {
            jack_client_close(client_);
        }
    }
    LateReader(const LateReader&) = delete;
    LateReader& operator=(const LateReader&) = delete;

    bool running() const { return client_ != nullptr; }
    // The client's name, which the server may have made unique.
    const std::string& name() const { return name_; }

    // The cycles so far whose reading came after the cycle's end.
    int lateCycles() const { return lateCycles_.load(std::memory_order_acquire); }

    // The messages read so far, in order.
    std::vector<std::vector<std::uint8_t>> received() const {
        std::vector<std::vector<std::uint8_t>> messages;
        const std::size_t count = count_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < count; ++i) {
            messages.emplace_back(messages_[i].bytes.begin(),
                                  messages_[i].bytes.begin() + messages_[i].size);
        }
        return messages;
    }

    // Those of `expected` that were never read.
    std::vector<std::vector<std::uint8_t>>
    missing(const std::vector<std::vector<std::uint8_t>>& expected) const {
        const auto read = received();
        std::vector<std::vector<std::uint8_t>> lost;
        for (const auto& message : expected) {
            if (std::find(read.begin(), read.end(), message) == read.end()) {
                lost.push_back(message);
            }
        }
        return lost;
    }

private:
    struct Message {
        std::array<std::uint8_t, 3> bytes{};
        std::size_t size = 0;
    };
    static constexpr std::size_t kCapacity = 4096;

    // The realtime thread: waits, then reads; only channel messages are kept (the test sends no
    // others), without locks or allocation.
    static int Process(jack_nframes_t frames, void* self) {
        auto& reader = *static_cast<LateReader*>(self);
        // The port's buffer was filled by libjack, out of ThreadSanitizer's sight.
        [[maybe_unused]] const rtmidi::IgnoredByThreadSanitizer ignored;
        jack_nframes_t cycleStart = 0;
        jack_time_t startUsecs = 0;
        jack_time_t nextUsecs = 0;
        float periodUsecs = 0;
        const bool timed = jack_get_cycle_times(reader.client_, &cycleStart, &startUsecs,
                                                &nextUsecs, &periodUsecs) == 0;
        // A third of this cycle: the server may change its length (PipeWire does, as clients
        // ask for shorter ones).
        if (reader.rate_ > 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(1'000'000LL * frames / reader.rate_ / 3));
        }
        if (timed && jack_get_time() > nextUsecs) {
            reader.lateCycles_.fetch_add(1, std::memory_order_acq_rel);
        }
        void* buffer = jack_port_get_buffer(reader.input_, frames);
        jack_midi_clear_buffer(jack_port_get_buffer(reader.output_, frames));
        const std::uint32_t events = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < events; ++i) {
            jack_midi_event_t event;
            const std::size_t count = reader.count_.load(std::memory_order_relaxed);
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size > 3 ||
                count == kCapacity) {
                continue;
            }
            Message& message = reader.messages_[count];
            std::copy_n(event.buffer, event.size, message.bytes.begin());
            message.size = event.size;
            reader.count_.store(count + 1, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* input_ = nullptr;
    jack_port_t* output_ = nullptr;
    std::string name_;
    jack_nframes_t rate_ = 0;
    std::array<Message, kCapacity> messages_{};
    std::atomic<std::size_t> count_{0};
    std::atomic<int> lateCycles_{0};
};

} // namespace quorvane::e2e
