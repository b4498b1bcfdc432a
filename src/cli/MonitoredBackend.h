#pragma once

#include "link/ForwardingBackend.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

namespace quorvane::cli {

// Stands between the link and the real backend and watches the traffic: it counts the SysEx
// bytes handed to the service (for the upload's rate) and, given a log stream, writes every
// message sent and received in hex, each with the time since the backend was made:
//     12.345 ms  -> F0 7E 7F 06 01 F7
//     13.901 ms  <- F0 7E 7F 06 02 ...
// Received messages arrive on the service's thread, which must never wait on the stream; they
// are queued with their time and written by the caller's thread at its next call, before
// anything it sends, so the log stays in time order.
class MonitoredBackend final : public ForwardingBackend {
public:
    // `start` is where the log's times count from: services logged side by side share it.
    MonitoredBackend(
        MidiBackend& inner, std::ostream* log,
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    ~MonitoredBackend() override;
    MonitoredBackend(const MonitoredBackend&) = delete;
    MonitoredBackend& operator=(const MonitoredBackend&) = delete;

    bool openInput(std::size_t port, InputHandler handler) override;
    void closeOutput() override;
    bool closeInput() override;
    bool sendSysEx(std::span<const std::uint8_t> message) override;
    bool isSending() override;
    bool sendShortMessage(std::span<const std::uint8_t> message) override;
    bool isOutputQueued() override;

    std::uint64_t sysExBytesSent() const { return sysExBytesSent_; }
    // Writes the received messages queued so far.
    void flushLog();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point time;
        bool sent;
        std::vector<std::uint8_t> bytes;
    };

    void logSent(std::span<const std::uint8_t> message, bool accepted);
    void write(const Entry& entry);

    std::ostream* log_;
    const Clock::time_point start_;
    std::uint64_t sysExBytesSent_ = 0;

    std::mutex receivedMutex_; // guards `received_`, shared with the service's thread
    std::vector<Entry> received_;
};

} // namespace quorvane::cli
