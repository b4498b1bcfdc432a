/*
 * Passes MIDI from one JACK input port to one output port within the same cycle, and can copy a
 * board's connections onto those ports. The constructor registers the ports and activates the
 * client; from then on JACK's thread runs Process while other threads call the remaining methods.
 * After activation the two sides exchange only atomic counters, so the process thread waits for no
 * lock, and connectBeside reads cycles_ to judge when new connections are live.
 */
#include "ThroughClient.h"

#include <algorithm>
#include <chrono>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::e2e {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

ThroughClient::ThroughClient(const std::string& clientName) {
    jack_status_t status{};
    // Fails when no server runs instead of launching one. JACK may alter a name already in use, so
    // in() and out() ask it for the real names.
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    input_ = jack_port_register(client_, "Port-0 in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    output_ =
        jack_port_register(client_, "Port-0 out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &ThroughClient::Process, this);
    if (input_ == nullptr || output_ == nullptr || jack_activate(client_) != 0) {
        // Closing and nulling here makes running() false and keeps the destructor from closing the
        // client twice.
        jack_client_close(client_);
        client_ = nullptr;
    }
}

ThroughClient::~ThroughClient() {
    if (client_ != nullptr) {
        jack_client_close(client_);
    }
}

std::string ThroughClient::in() const {
    return jack_port_name(input_);
}

std::string ThroughClient::out() const {
    return jack_port_name(output_);
}

int ThroughClient::Process(std::uint32_t frames, void* self) {
    auto& through = *static_cast<ThroughClient*>(self);
    void* in = jack_port_get_buffer(through.input_, frames);
    void* out = jack_port_get_buffer(through.output_, frames);
    through.cycles_.fetch_add(1, std::memory_order_release);
    // The buffer may still hold an earlier cycle's events, so it is cleared in every cycle, even
    // one without input, and before any write.
    jack_midi_clear_buffer(out);
    const std::uint32_t count = jack_midi_get_event_count(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        // event.time is the frame within the cycle, so the spacing of messages is kept. A message
        // that does not fit in the output buffer is dropped and not counted.
        if (jack_midi_event_get(&event, in, i) == 0 &&
            jack_midi_event_write(out, event.time, event.buffer, event.size) == 0) {
            through.passed_.fetch_add(1, std::memory_order_release);
        }
    }
    return 0;
}

bool ThroughClient::connectBeside(const std::string& boardIn, const std::string& boardOut) {
    if (client_ == nullptr) {
        return false;
    }
    // The connections each board port has, copied: the senders to its input, the receivers of
    // its output. Each pair is (own port, other port).
    std::vector<std::pair<jack_port_t*, std::string>> copied;
    // `own` also picks the direction, because jack_connect takes the sending port first. An
    // unknown board port and one without connections both give false.
    const auto copy = [&](const std::string& boardPort, jack_port_t* own) {
        jack_port_t* port = jack_port_by_name(client_, boardPort.c_str());
        const char** peers =
            port != nullptr ? jack_port_get_all_connections(client_, port) : nullptr;
        if (peers == nullptr) {
            return false;
        }
        bool connected = true;
        for (const char** peer = peers; *peer != nullptr; ++peer) {
            const int result = own == input_ ? jack_connect(client_, *peer, in().c_str())
                                             : jack_connect(client_, out().c_str(), *peer);
            // A refusal does not end the loop, so the peer list is still freed below. An already
            // existing connection counts as refused too.
            connected = connected && result == 0;
            copied.emplace_back(own, *peer);
        }
        jack_free(static_cast<void*>(peers));
        return connected;
    };
    if (!copy(boardIn, input_) || !copy(boardOut, output_)) {
        return false;
    }
    // A connection carries messages only some time after it is made: once it shows and a few
    // cycles have passed on jackd, and once the server and both clients have set it up on
    // PipeWire, which takes some milliseconds whatever the cycles do.
    const auto giveUpAt = Clock::now() + std::chrono::seconds{5};
    const auto allShow = [&] {
        return std::all_of(copied.begin(), copied.end(), [](const auto& connection) {
            return jack_port_connected_to(connection.first, connection.second.c_str()) != 0;
        });
    };
    while (!allShow()) {
        if (Clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    const auto setUp = Clock::now() + std::chrono::milliseconds{30};
    const std::uint64_t target = cycles_.load(std::memory_order_acquire) + 3;
    // Both waits must end: at 48 kHz, three cycles of 256 frames take 16 ms, so the 30 ms decide;
    // with 1024 frames they take 64 ms, so the cycles decide.
    while (cycles_.load(std::memory_order_acquire) < target || Clock::now() < setUp) {
        if (Clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    return true;
}

} // namespace quorvane::e2e
