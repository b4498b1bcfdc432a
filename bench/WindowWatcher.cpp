/*
 * Learns from the X server when a top-level window is mapped and which process it belongs to. The
 * constructor subscribes to the root window's child events, which then queue up on the connection
 * until they are discarded or waited for. A caller therefore discards old events before launching
 * a program, then waits for the next mapping. Both calls need a connection that succeeded.
 */
#include "WindowWatcher.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace quorvane::bench {

namespace {

// The event's type without the bit that marks events sent by clients.
constexpr std::uint8_t kEventTypeMask = 0x7F;

} // namespace

WindowWatcher::WindowWatcher(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even on failure, which still has to be disconnected;
    // connection_ stays null and marks the failure.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Map notifications of the root's children: every top-level window shown.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    constexpr const char* kPidAtom = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(kPidAtom)),
                        kPidAtom),
        nullptr);
    if (atom != nullptr) {
        pidAtom_ = atom->atom;
        std::free(atom);
    }
    xcb_flush(connection_);
}

WindowWatcher::~WindowWatcher() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void WindowWatcher::discardPending() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::free(event);
    }
}

std::optional<WindowWatcher::Shown> WindowWatcher::waitForWindow(std::chrono::milliseconds limit) {
    const auto giveUpAt = Clock::now() + limit;
    for (;;) {
        // Events may already sit in xcb's own queue, where polling the socket cannot see them, so
        // the queue is emptied before each sleep.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // Taken before the process ID is fetched, so that round trip does not count as
            // start-up time.
            const auto seen = Clock::now();
            std::optional<std::uint32_t> window;
            if ((event->response_type & kEventTypeMask) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // Override-redirect windows, such as menus and tooltips, do not count.
                if (map->event == root_ && map->override_redirect == 0) {
                    window = map->window;
                }
            }
            std::free(event);
            if (window) {
                return Shown{seen, windowPid(*window)};
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) {
            return std::nullopt;
        }
        pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // The result is not needed: the loop checks queue and deadline again. Waking after 2 s of
        // a 30 s limit leaves 28000 ms.
        poll(&ready, 1, static_cast<int>(left.count()));
    }
}

pid_t WindowWatcher::windowPid(std::uint32_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = 0;
    // The property is requested as one 32-bit item, so a shorter value means it is absent and the
    // result stays 0.
    if (reply != nullptr && xcb_get_property_value_length(reply) >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
        pid = static_cast<pid_t>(value);
    }
    std::free(reply);
    return pid;
}

} // namespace quorvane::bench
