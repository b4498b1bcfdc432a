#pragma once

#include "link/MidiPeer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::testing {

// What stands between the loopback service and the board.
enum class ThroughMode {
    Cable,        // a plain cable: the board alone answers
    ThroughPort,  // every message comes straight back, and no board is behind the port
    ThroughMerge, // every message comes straight back and reaches the board, whose replies follow
};

// A MIDI port that sends back what it is sent, as ALSA's "Midi Through", a loopback cable or an
// interface with soft-thru does, with the board behind it or not. Echoes and the board's replies
// reach the transmitter in the order they come about, on the port's own thread.
class ThroughPort final : public MidiPeer {
public:
    explicit ThroughPort(MidiPeer& board);
    ~ThroughPort() override;
    ThroughPort(const ThroughPort&) = delete;
    ThroughPort& operator=(const ThroughPort&) = delete;

    void setMode(ThroughMode mode);

    void receive(std::span<const std::uint8_t> message) override;
    void setTransmitter(Transmitter transmitter) override;

private:
    void send(std::span<const std::uint8_t> message);
    void run();

    MidiPeer& board_;

    std::mutex mutex_; // guards the mode and the queue
    std::condition_variable queued_;
    ThroughMode mode_ = ThroughMode::Cable;
    std::deque<std::vector<std::uint8_t>> outgoing_;
    bool stopping_ = false;

    std::mutex transmitterMutex_; // held while the transmitter runs
    Transmitter transmitter_;

    std::thread worker_; // last: starts once everything above exists
};

} // namespace quorvane::testing
