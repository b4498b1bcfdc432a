/*
 * Turns libjack's callbacks into a few atomics that other threads can poll, and answers questions
 * about ports through the same client. `Open` silences libjack, opens a client and lets `start`
 * fill the fields, register the callbacks and activate; a watcher is handed out only when all of
 * that succeeded. From then on the process callback stamps the time and counts cycles, the
 * shutdown callback clears the alive flag and the graph callbacks count removals. `stalled`,
 * `waitForCycle` and `period` work from those values alone, while the port queries look their port
 * up by name on each call, so no handle is kept that could outlive its port.
 */
#include "JackWatcher.h"

#include "PipeWireAlsaBridge.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <jack/jack.h>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::rtmidi {

namespace {

using Clock = std::chrono::steady_clock;

// libjack reports a missing server (and much else) on stderr; the callers turn failures into
// results of their own, so the library's messages are dropped.
void SilenceJackMessages() {
    // The handlers belong to the library, not to one client, so setting them once covers each
    // client opened later.
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

// Full port names of the connections of `port`; empty when it has none or does not exist.
template <typename Visit>
void ForEachConnection(jack_client_t* client, const std::string& port, Visit visit) {
    jack_port_t* handle = jack_port_by_name(client, port.c_str());
    if (handle == nullptr) {
        return;
    }
    // The `all` variant also answers for ports of other clients, which is needed here because the
    // watcher has none of its own.
    const char** names = jack_port_get_all_connections(client, handle);
    if (names == nullptr) {
        return;
    }
    for (const char** name = names; *name != nullptr; ++name) {
        // `visit` returns false to stop early. The loop breaks instead of returning so that the
        // array is still freed; a visitor that keeps a name must copy it.
        if (!visit(*name)) {
            break;
        }
    }
    jack_free(static_cast<void*>(names));
}

// The watcher as a client of the running server.
class JackClientWatcher final : public JackWatcher {
public:
    explicit JackClientWatcher(jack_client_t* client) : client_(client) {}
    ~JackClientWatcher() override;
    JackClientWatcher(const JackClientWatcher&) = delete;
    JackClientWatcher& operator=(const JackClientWatcher&) = delete;

    // Sets the callbacks and activates the client; false when the server refuses.
    bool start(std::function<void()> onShutdown);

    bool alive() const override { return alive_.load(std::memory_order_acquire); }
    std::uint64_t cycles() const override { return cycles_.load(std::memory_order_acquire); }
    std::uint64_t removals() const override { return removals_.load(std::memory_order_relaxed); }
    std::chrono::microseconds period() const override;
    std::uint32_t sampleRate() const override { return sampleRate_; }
    bool stalled(std::chrono::milliseconds limit) const override;
    bool waitForCycle(std::uint64_t target, std::chrono::milliseconds stallLimit) const override;
    bool connected(const std::string& port, const std::string& otherPort) const override;
    std::vector<std::string> aliases(const std::string& port) const override;
    bool hasConnections(const std::string& port) const override;
    void disconnectAll(const std::string& port) override;
    std::size_t longestWholeMessageTo(const std::string& port) const override;

private:
    static int Process(std::uint32_t frames, void* self);
    static void Shutdown(void* self);
    static void ClientRegistered(const char* name, int registered, void* self);
    static void PortRegistered(std::uint32_t port, int registered, void* self);
    static void PortsConnected(std::uint32_t a, std::uint32_t b, int connected, void* self);
    void countRemoval(int added);

    // Owned: closed by the destructor.
    jack_client_t* client_;
    // Needs no atomic: it is written once, before the client is activated.
    std::uint32_t sampleRate_ = 0;
    std::atomic<std::uint32_t> frames_{0}; // of the latest cycle
    std::function<void()> onShutdown_;
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> removals_{0};
    std::atomic<std::int64_t> lastCycleAt_{0}; // steady clock, nanoseconds
    std::atomic<bool> alive_{true};
};

} // namespace

std::unique_ptr<JackWatcher> JackWatcher::Open(const std::string& clientName,
                                               std::function<void()> onShutdown) {
    // Must come before the open, which is where a missing server is reported.
    SilenceJackMessages();
    jack_status_t status{};
    // Without JackUseExactName, a name that is already taken does not fail the open: the server
    // gives the client a unique variant of it.
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        return nullptr;
    }
    auto watcher = std::make_unique<JackClientWatcher>(client);
    if (!watcher->start(std::move(onShutdown))) {
        // Destroying the watcher here also closes the client.
        return nullptr;
    }
    return watcher;
}

// Everything the callbacks read is stored before they are registered, and they are registered
// before activation, because they may run on JACK's threads from then on.
bool JackClientWatcher::start(std::function<void()> onShutdown) {
    onShutdown_ = std::move(onShutdown);
    sampleRate_ = jack_get_sample_rate(client_);
    frames_.store(jack_get_buffer_size(client_), std::memory_order_relaxed);
    // Counts as a first sign of life: without it, `stalled` would measure from the clock's epoch
    // and report a stall until the first cycle ran.
    lastCycleAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    if (jack_set_process_callback(client_, &JackClientWatcher::Process, this) != 0) {
        return false;
    }
    jack_on_shutdown(client_, &JackClientWatcher::Shutdown, this);
    if (jack_set_client_registration_callback(client_, &JackClientWatcher::ClientRegistered,
                                              this) != 0 ||
        jack_set_port_registration_callback(client_, &JackClientWatcher::PortRegistered, this) !=
            0 ||
        jack_set_port_connect_callback(client_, &JackClientWatcher::PortsConnected, this) != 0) {
        return false;
    }
    return jack_activate(client_) == 0;
}

bool JackWatcher::LibraryIsPipeWires() {
    return std::strstr(jack_get_version_string(), "PipeWire") != nullptr;
}

// The callbacks hold a pointer to this object, so the client is closed in the destructor's body,
// while the members still exist.
JackClientWatcher::~JackClientWatcher() {
    // Also right after a shutdown: the client's memory is released and nothing blocks.
    jack_client_close(client_);
}

int JackClientWatcher::Process(std::uint32_t frames, void* self) {
    auto* watcher = static_cast<JackClientWatcher*>(self);
    watcher->frames_.store(frames, std::memory_order_relaxed);
    watcher->lastCycleAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    // Incremented last, with release ordering: a thread that reads the new count through `cycles`
    // also sees the frame count and time stored above.
    watcher->cycles_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

void JackClientWatcher::ClientRegistered(const char*, int registered, void* self) {
    static_cast<JackClientWatcher*>(self)->countRemoval(registered);
}

void JackClientWatcher::PortRegistered(std::uint32_t, int registered, void* self) {
    static_cast<JackClientWatcher*>(self)->countRemoval(registered);
}

void JackClientWatcher::PortsConnected(std::uint32_t, std::uint32_t, int connected, void* self) {
    static_cast<JackClientWatcher*>(self)->countRemoval(connected);
}

// JACK passes zero when a client or port is unregistered or a connection is broken, and nonzero
// for the opposite; only zero counts.
void JackClientWatcher::countRemoval(int added) {
    if (added == 0) {
        removals_.fetch_add(1, std::memory_order_relaxed);
    }
}

std::chrono::microseconds JackClientWatcher::period() const {
    if (sampleRate_ == 0) {
        return std::chrono::microseconds{0};
    }
    // For example, 1024 frames at 48000 Hz give 21333 microseconds. The `LL` factor keeps the
    // product in 64 bits; 8192 frames would already overflow 32.
    return std::chrono::microseconds(1'000'000LL * frames_.load(std::memory_order_relaxed) /
                                     sampleRate_);
}

void JackClientWatcher::Shutdown(void* self) {
    auto* watcher = static_cast<JackClientWatcher*>(self);
    // Cleared before the callback runs, so that whoever the callback wakes already finds `alive`
    // false.
    watcher->alive_.store(false, std::memory_order_release);
    if (watcher->onShutdown_) {
        watcher->onShutdown_();
    }
}

bool JackClientWatcher::stalled(std::chrono::milliseconds limit) const {
    const Clock::time_point lastCycle{
        Clock::duration{lastCycleAt_.load(std::memory_order_relaxed)}};
    // A dead server is not reported as stalled; callers have to ask `alive` for that.
    return alive() && Clock::now() - lastCycle > limit;
}

bool JackClientWatcher::waitForCycle(std::uint64_t target,
                                     std::chrono::milliseconds stallLimit) const {
    // Sleeps a fraction of a period between looks: a cycle is never missed for long, and the
    // caller's thread does not spin.
    const auto step = std::clamp<std::chrono::microseconds>(
        period() / 4, std::chrono::microseconds{100}, std::chrono::microseconds{2000});
    std::uint64_t seen = cycles();
    auto lastProgress = Clock::now();
    while (seen < target) {
        if (!alive()) {
            return false;
        }
        std::this_thread::sleep_for(step);
        const std::uint64_t now = cycles();
        // Any progress restarts the stall limit, so it bounds the gap between cycles and not the
        // whole wait.
        if (now != seen) {
            seen = now;
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress > stallLimit) {
            return false;
        }
    }
    // Reaching the target is not enough: the server may have died since.
    return alive();
}

bool JackClientWatcher::connected(const std::string& port, const std::string& otherPort) const {
    bool found = false;
    ForEachConnection(client_, port, [&](const char* name) {
        found = otherPort == name;
        return !found;
    });
    return found;
}

std::vector<std::string> JackClientWatcher::aliases(const std::string& port) const {
    jack_port_t* handle = jack_port_by_name(client_, port.c_str());
    if (handle == nullptr) {
        return {};
    }
    // JACK's name size includes the terminating null, and a port has at most two aliases, hence
    // two buffers of that size.
    const auto size = static_cast<std::size_t>(jack_port_name_size());
    std::vector<char> first(size);
    std::vector<char> second(size);
    char* names[2] = {first.data(), second.data()};
    const int count = jack_port_get_aliases(handle, names);
    std::vector<std::string> found;
    for (int i = 0; i < count && i < 2; ++i) {
        found.emplace_back(names[i]);
    }
    return found;
}

std::string JackWatcher::LibraryVersion() {
    return jack_get_version_string();
}

std::size_t JackClientWatcher::longestWholeMessageTo(const std::string& port) const {
    // Both must hold: the limit comes from PipeWire's bridge, so another libjack or a port that is
    // not the bridge's has none.
    if (!LibraryIsPipeWires() || !IsAlsaBridgePort(aliases(port))) {
        return SIZE_MAX;
    }
    return LongestWholeMessageThroughAlsaBridge(LibraryVersion());
}

bool JackClientWatcher::hasConnections(const std::string& port) const {
    bool any = false;
    ForEachConnection(client_, port, [&](const char*) {
        // One visit proves a connection, so the walk stops there.
        any = true;
        return false;
    });
    return any;
}

void JackClientWatcher::disconnectAll(const std::string& port) {
    jack_port_t* handle = jack_port_by_name(client_, port.c_str());
    if (handle == nullptr) {
        return;
    }
    const bool isOutput = (jack_port_flags(handle) & JackPortIsOutput) != 0;
    // The names are copied first, so that the walk is over and its array freed before any
    // connection is removed.
    std::vector<std::string> others;
    ForEachConnection(client_, port, [&](const char* name) {
        others.emplace_back(name);
        return true;
    });
    for (const std::string& other : others) {
        // jack_disconnect takes the source port first and the destination second, so the port's
        // direction decides its place.
        if (isOutput) {
            jack_disconnect(client_, port.c_str(), other.c_str());
        } else {
            jack_disconnect(client_, other.c_str(), port.c_str());
        }
    }
}

} // namespace quorvane::rtmidi
