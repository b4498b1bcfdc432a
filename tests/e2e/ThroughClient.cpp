#include "ThroughClient.h"

#include <jack/jack.h>
#include <jack/midiport.h>

namespace quorvane::e2e {

ThroughClient::ThroughClient(const std::string& clientName) {
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    input_ = jack_port_register(client_, "Port-0 in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    output_ =
        jack_port_register(client_, "Port-0 out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &ThroughClient::Process, this);
    if (input_ == nullptr || output_ == nullptr || jack_activate(client_) != 0) {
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
    jack_midi_clear_buffer(out);
    const std::uint32_t count = jack_midi_get_event_count(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, i) == 0 &&
            jack_midi_event_write(out, event.time, event.buffer, event.size) == 0) {
            through.passed_.fetch_add(1, std::memory_order_release);
        }
    }
    return 0;
}

bool ThroughClient::connectBeside(const std::string& boardIn, const std::string& boardOut) {
    // Copies the connections each board port has: the senders to its input, the receivers of
    // its output.
    const auto copy = [&](const std::string& boardPort, bool toInput) {
        jack_port_t* port = jack_port_by_name(client_, boardPort.c_str());
        const char** peers =
            port != nullptr ? jack_port_get_all_connections(client_, port) : nullptr;
        if (peers == nullptr) {
            return false;
        }
        bool connected = true;
        for (const char** peer = peers; *peer != nullptr; ++peer) {
            const int result = toInput ? jack_connect(client_, *peer, in().c_str())
                                       : jack_connect(client_, out().c_str(), *peer);
            connected = connected && result == 0;
        }
        jack_free(static_cast<void*>(peers));
        return connected;
    };
    return client_ != nullptr && copy(boardIn, true) && copy(boardOut, false);
}

} // namespace quorvane::e2e
