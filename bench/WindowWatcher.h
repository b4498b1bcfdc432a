#pragma once

#include "Statistics.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

struct xcb_connection_t;

namespace quorvane::bench {

// Watches an X display for top-level windows being mapped, that is shown on the screen.
class WindowWatcher {
public:
    struct Shown {
        Clock::time_point at; // when the display reported the window mapped
        pid_t pid;            // the process that the window names as its own; 0 when unnamed
    };

    explicit WindowWatcher(const std::string& display);
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // Forgets the windows shown so far.
    void discardPending();
    // Waits for the next top-level window to be shown; nullopt after `limit`.
    std::optional<Shown> waitForWindow(std::chrono::milliseconds limit);

private:
    pid_t windowPid(std::uint32_t window);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t pidAtom_ = 0;
};

} // namespace quorvane::bench
