#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct _jack_client;
struct _jack_port;

namespace quorvane::e2e {

// A JACK client that sends every message arriving at its port "in" straight out of its port "out"
// in the same cycle, as ALSA's "Midi Through" port, a loopback cable or an interface's soft-thru
// does. It lists its ports as "Midi Through:Port-0 in" and "... out" unless told otherwise. The
// through-client program runs it; tests start that program (ThroughProgram).
class ThroughClient {
public:
    explicit ThroughClient(const std::string& clientName = "Midi Through");
    ~ThroughClient();
    ThroughClient(const ThroughClient&) = delete;
    ThroughClient& operator=(const ThroughClient&) = delete;

    bool running() const { return client_ != nullptr; }
    // Full names of its ports, as JACK lists them.
    std::string in() const;
    std::string out() const;

    // Puts it beside a board's ports, as an interface's soft-thru sits beside the board behind
    // it: what sends to `boardIn` sends to the through port as well, and what `boardOut` reaches
    // hears the through port too. Returns once the connections carry messages; false when one
    // was refused or does not come about, or there was none to copy.
    bool connectBeside(const std::string& boardIn, const std::string& boardOut);

    // How many messages it has sent back so far.
    std::size_t passed() const { return passed_.load(std::memory_order_acquire); }

private:
    static int Process(std::uint32_t frames, void* self);

    ::_jack_client* client_ = nullptr;
    ::_jack_port* input_ = nullptr;
    ::_jack_port* output_ = nullptr;
    std::atomic<std::size_t> passed_{0};
    std::atomic<std::uint64_t> cycles_{0};
};

} // namespace quorvane::e2e
