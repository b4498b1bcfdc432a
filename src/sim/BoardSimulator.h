#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::sim {

inline constexpr std::size_t kParameterCount = 18;
inline constexpr std::size_t kSequenceDumpMaxLength = 517;

// Misbehaviour the simulated board can be told to show. Each fault applies to every reply
// until it is switched off again.
struct Faults {
    bool silent = false;                 // answer nothing
    std::chrono::milliseconds lateBy{0}; // hold every reply back this long
    bool wrongReply = false;             // corrupt the bytes a reply is judged by
    bool noAcknowledgement = false;      // send acknowledgements without the 0x41
    bool truncatedReply = false;         // cut every reply short (no closing F7)
    bool unrelatedTraffic = false;       // clock, active sensing and a note around each reply
};

struct BoardConfig {
    // Sixteen identity characters; characters 12..15 carry the firmware version ("1.41").
    std::string identity = "QUORVANE CPU 1.41";
    bool modelDinWireTime = true;                    // 320 us per byte in both directions
    std::chrono::microseconds processingTime{200};   // per message, before a reply leaves
    std::chrono::microseconds flashWriteTime{0};     // extra per firmware data message
};

// A model of the board's side of the message catalogue. Messages come in through `receive`
// from any thread; replies leave through the transmitter on the simulator's own thread, after
// the modelled wire and processing times.
class BoardSimulator {
public:
    using Transmitter = std::function<void(std::span<const std::uint8_t> message)>;

    explicit BoardSimulator(BoardConfig config = {});
    ~BoardSimulator();
    BoardSimulator(const BoardSimulator&) = delete;
    BoardSimulator& operator=(const BoardSimulator&) = delete;

    void setTransmitter(Transmitter transmitter);
    // Any message from the editor, SysEx or channel message; all are recorded.
    void receive(std::span<const std::uint8_t> message);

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
    std::vector<std::vector<std::uint8_t>> firmwareMessages() const;
    // Blocks until everything received so far has been answered.
    void waitIdle() const;
};

} // namespace quorvane::sim
