#pragma once

#include "Session.h"

#include <atomic>
#include <cstdint>

namespace quorvane::cli {

// Ctrl-C (SIGINT) and SIGTERM (on Windows also Ctrl-Break and the closing of the console window)
// during a command that must leave things in order before it ends.
// The handler only notes the signal; the command looks between its steps, cleans up, says what
// was done and what was not, and ends with ExitStatus(). A second signal ends the program at
// once. One instance at a time: it owns the process's handlers for both signals while it lives,
// and it outlives the backends it wraps.
class Interruption {
public:
    // Installs the handlers, but leaves a signal ignored that was ignored when the tool started
    // (a shell's background job), and forgets any earlier signal.
    Interruption();
    ~Interruption(); // puts the earlier handlers back
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // Whether SIGINT or SIGTERM has arrived.
    bool Requested() const;
    // 130 after SIGINT, 143 after SIGTERM: 128 and the signal's number, as a shell reports it.
    int ExitStatus() const;

    // `makeBackend`, with each backend it opens refusing to send SysEx once StopSendingOnSignal
    // has been called and a signal has arrived: the exchange in flight, bounded by its reply
    // window, is the last.
    BackendFactory Wrap(const BackendFactory& makeBackend);
    // From now on a signal stops the sends. Until then (while a session opens) they go on, so
    // that no step fails for a reason other than its own.
    void StopSendingOnSignal() { stopSending_ = true; }
    // How many SysEx messages the wrapped backends have sent, to tell a step that was cut short
    // part-way from one that had not begun.
    std::uint64_t SysExSent() const { return sent_; }

private:
    class StoppingBackend;

    std::atomic<bool> stopSending_ = false;
    std::atomic<std::uint64_t> sent_ = 0;
};

} // namespace quorvane::cli
