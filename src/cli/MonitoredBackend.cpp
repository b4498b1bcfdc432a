/*
 * Passes calls on to the wrapped backend and logs around them. The input handler stamps each
 * received message and queues it under the mutex; flushLog empties that queue, and the calls that
 * send, poll or close run it too, as does the destructor. Sent messages skip the queue and are
 * written once the inner call has returned. With a null log the handler goes through unwrapped and
 * nothing is queued.
 */
#include "MonitoredBackend.h"

#include <cstdio>

namespace quorvane::cli {

MonitoredBackend::MonitoredBackend(MidiBackend& inner, std::ostream* log, Clock::time_point start)
    : ForwardingBackend(inner), log_(log), start_(start) {}

MonitoredBackend::~MonitoredBackend() {
    flushLog();
}

bool MonitoredBackend::openInput(std::size_t port, InputHandler handler) {
    if (log_ == nullptr) {
        return inner().openInput(port, std::move(handler));
    }
    // The wrapped handler holds `this`, so the inner backend must have stopped calling it before
    // this object is destroyed.
    return inner().openInput(
        port, [this, handler = std::move(handler)](std::span<const std::uint8_t> message) {
            {
                // The lock ends before the handler runs: the handler may call a method here that
                // flushes, which would otherwise lock the same non-recursive mutex twice.
                const std::lock_guard lock(receivedMutex_);
                received_.push_back({Clock::now(), false, {message.begin(), message.end()}});
            }
            handler(message);
        });
}

void MonitoredBackend::closeOutput() {
    flushLog();
    inner().closeOutput();
}

bool MonitoredBackend::closeInput() {
    const bool closed = inner().closeInput();
    // Flushed after closing, so that messages arriving during the close are logged too.
    flushLog();
    return closed;
}

bool MonitoredBackend::sendSysEx(std::span<const std::uint8_t> message) {
    flushLog();
    const bool accepted = inner().sendSysEx(message);
    // A refused message leaves the total as it was, and short messages are not counted at all.
    if (accepted) {
        sysExBytesSent_ += message.size();
    }
    logSent(message, accepted);
    return accepted;
}

bool MonitoredBackend::isSending() {
    flushLog();
    return inner().isSending();
}

bool MonitoredBackend::sendShortMessage(std::span<const std::uint8_t> message) {
    flushLog();
    const bool accepted = inner().sendShortMessage(message);
    logSent(message, accepted);
    return accepted;
}

bool MonitoredBackend::isOutputQueued() {
    flushLog();
    return inner().isOutputQueued();
}

void MonitoredBackend::flushLog() {
    if (log_ == nullptr) {
        return;
    }
    std::vector<Entry> entries;
    {
        const std::lock_guard lock(receivedMutex_);
        // Swapping keeps the lock short: the slow writing happens on the local copy while new
        // messages can already be queued.
        entries.swap(received_);
    }
    for (const Entry& entry : entries) {
        write(entry);
    }
}

void MonitoredBackend::logSent(std::span<const std::uint8_t> message, bool accepted) {
    if (log_ == nullptr) {
        return;
    }
    write({Clock::now(), true, {message.begin(), message.end()}});
    if (!accepted) {
        *log_ << "            (refused by the MIDI service)\n" << std::flush;
    }
}

void MonitoredBackend::write(const Entry& entry) {
    const double milliseconds =
        std::chrono::duration<double, std::milli>(entry.time - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%9.3f ms  %s", milliseconds, entry.sent ? "->" : "<-");
    std::string line = stamp;
    for (const std::uint8_t byte : entry.bytes) {
        // Room for a space, two digits and the terminating NUL: byte 7 becomes " 07".
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    *log_ << line << '\n' << std::flush;
}

} // namespace quorvane::cli
