#pragma once

#include "BoardModel.h"
#include "Faults.h"
#include "link/MidiPeer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::sim {

struct BoardConfig {
    // Sixteen identity characters; characters 12..15 carry the firmware version ("1.41").
    // Shorter texts are padded with blanks, longer ones cut.
    std::string identity = "QUORVANE FW 1.41";
    bool modelDinWireTime = true;                  // 320 us per byte in both directions
    std::chrono::microseconds processingTime{200}; // per message, before a reply leaves
    std::chrono::microseconds flashWriteTime{0};   // extra per firmware data message
};

// A model of the board's side of the message catalogue. Messages come in through `receive`
// from any thread; replies leave through the transmitter on the simulator's own thread, after
// the modelled wire and processing times.
//
// Timing: a message reaches the board its wire time after `receive` (messages queue on the
// wire behind each other); the board handles one message at a time, each taking the
// processing time (plus the flash write time for firmware data it stores); a reply is held
// back by the `lateBy` fault, then waits for the board's output wire and spends its own wire
// time there before the transmitter is called with it.
class BoardSimulator final : public MidiPeer {
public:
    explicit BoardSimulator(BoardConfig config = {});
    // Stops the simulator's thread; replies not yet sent are dropped.
    ~BoardSimulator() override;
    BoardSimulator(const BoardSimulator&) = delete;
    BoardSimulator& operator=(const BoardSimulator&) = delete;

    void setTransmitter(Transmitter transmitter) override;
    // All messages are recorded.
    void receive(std::span<const std::uint8_t> message) override;

    void setFaults(const Faults& faults);
    void setFirmwareVersionText(const std::string& fourCharacters); // e.g. "1.39"
    // Sends an unsolicited message to the editor (for tests of stray traffic).
    void inject(std::vector<std::uint8_t> message);

    // Inspection and set-up for tests; all thread-safe.
    std::vector<std::vector<std::uint8_t>> received() const;
    void clearReceived();
    std::uint8_t parameter(std::size_t number) const;
    void setParameter(std::size_t number, std::uint8_t value);
    std::vector<std::uint8_t> sequence(int number) const; // 1 or 2: the stored dump
    void setSequence(int number, std::vector<std::uint8_t> dump);
    bool inBootloader() const;
    // Puts the board into its bootloader directly, as switching it on with the two top keys
    // held does. Over MIDI the way in is command 8 followed by the reset command 4.
    void enterBootloader();
    std::vector<std::vector<std::uint8_t>> firmwareMessages() const;
    // Blocks until everything received so far has been answered. Must not be called from
    // inside the transmitter.
    void waitIdle() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Incoming {
        Clock::time_point arrival;
        std::vector<std::uint8_t> bytes;
    };
    struct Outgoing {
        Clock::time_point due; // when its last byte has reached the editor
        std::vector<std::uint8_t> bytes;
    };

    void run();
    Clock::duration wireTime(std::size_t bytes) const;
    Clock::time_point handledAt(const Incoming& message) const;
    void handleNext();
    void transmitNext(std::unique_lock<std::mutex>& lock);
    void scheduleOutput(Clock::time_point ready, std::vector<std::uint8_t> bytes);
    bool idle() const;

    const BoardConfig config_;

    mutable std::mutex mutex_; // guards everything below up to the transmitter
    std::condition_variable workAdded_;
    mutable std::condition_variable idleReached_;
    BoardModel board_;
    Faults faults_;
    std::vector<std::vector<std::uint8_t>> received_;
    // Both queues are in time order by construction: each wire carries one message after
    // the other, and the board handles its input in arrival order.
    std::deque<Incoming> inbox_;
    std::deque<Outgoing> outbox_;
    Clock::time_point inputWireFreeAt_{};
    Clock::time_point outputWireFreeAt_{};
    Clock::time_point boardFreeAt_{};
    bool transmitting_ = false;
    bool stopping_ = false;

    std::mutex transmitterMutex_; // held while the transmitter runs
    Transmitter transmitter_;

    std::thread worker_; // last: starts once everything above exists
};

} // namespace quorvane::sim
