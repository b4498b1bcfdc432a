#include "platform/Interrupts.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace quorvane::platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// The first signal that arrived, 0 before any. Written by the handler, which may run on any of
// the process's threads (the MIDI services' included), so it is a lock-free atomic.
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction g_previous[std::size(kSignals)];

extern "C" void NoteSignal(int signal) {
    int none = 0;
    if (g_received.compare_exchange_strong(none, signal)) {
        return;
    }
    // Asked again: the user will not wait for the cleanup. The signal is blocked while its
    // handler runs, so the raised one ends the program as soon as the handler returns.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

} // namespace

void StartNotingInterrupts() {
    g_received = 0;
    struct sigaction noting {};
    noting.sa_handler = NoteSignal;
    sigemptyset(&noting.sa_mask);
    // Calls under way go on: the flag is looked at between steps.
    noting.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &g_previous[i]);
        // A signal ignored by whoever started the tool (a shell's background job) stays so.
        if (g_previous[i].sa_handler != SIG_IGN) {
            sigaction(kSignals[i], &noting, nullptr);
        }
    }
}

void StopNotingInterrupts() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

int InterruptExitStatus() {
    const int signal = g_received;
    return signal == 0 ? 0 : 128 + signal;
}

} // namespace quorvane::platform
