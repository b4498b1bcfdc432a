#include "platform/Interrupts.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace quorvane::platform {

namespace {

constexpr int kInterruptStatus = 128 + SIGINT;
constexpr int kEndStatus = 128 + SIGTERM;
// Once the handler of a closing console window returns, the system ends the program; until then
// (5 s at most) the command may finish its cleanup.
constexpr DWORD kCloseGraceMs = 4500;

// The exit status of the first request, 0 before any. Written by the handlers, which run on a
// thread of their own, so it is a lock-free atomic.
std::atomic<int> g_status{0};
static_assert(std::atomic<int>::is_always_lock_free);

using SignalHandler = void (*)(int);
SignalHandler g_previousInterrupt = SIG_DFL;
SignalHandler g_previousEnd = SIG_DFL;

// Notes the first request; a second ends the program at once with the first one's status.
void Note(int status) {
    int none = 0;
    if (!g_status.compare_exchange_strong(none, status)) {
        ExitProcess(static_cast<UINT>(g_status.load()));
    }
}

BOOL WINAPI NoteConsoleEvent(DWORD event) {
    Note(event == CTRL_C_EVENT ? kInterruptStatus : kEndStatus);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(kCloseGraceMs);
    }
    return TRUE;
}

// The C runtime's signals, which only raise() sends on Windows, count the same.
extern "C" void NoteSignal(int signal) {
    // The runtime puts the default action back before it calls a handler.
    std::signal(signal, NoteSignal);
    Note(128 + signal);
}

} // namespace

void StartNotingInterrupts() {
    g_status = 0;
    g_previousInterrupt = std::signal(SIGINT, NoteSignal);
    g_previousEnd = std::signal(SIGTERM, NoteSignal);
    // Installed after the runtime's own console handler (which std::signal may add), so that it
    // is asked first and a Ctrl-C is noted once. A console that was told to ignore Ctrl-C (a
    // program started in a new process group) passes none to any handler.
    SetConsoleCtrlHandler(NoteConsoleEvent, TRUE);
}

void StopNotingInterrupts() {
    SetConsoleCtrlHandler(NoteConsoleEvent, FALSE);
    std::signal(SIGINT, g_previousInterrupt);
    std::signal(SIGTERM, g_previousEnd);
}

int InterruptExitStatus() {
    return g_status;
}

} // namespace quorvane::platform
