#include "JackWatcher.h"

#include <algorithm>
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
    const char** names = jack_port_get_all_connections(client, handle);
    if (names == nullptr) {
        return;
    }
    for (const char** name = names; *name != nullptr; ++name) {
        if (!visit(*name)) {
            break;
        }
    }
    jack_free(static_cast<void*>(names));
}

} // namespace

std::unique_ptr<JackWatcher> JackWatcher::Open(const std::string& clientName,
                                               std::function<void()> onShutdown) {
    SilenceJackMessages();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        return nullptr;
    }
    std::unique_ptr<JackWatcher> watcher(new JackWatcher);
    watcher->client_ = client;
    watcher->onShutdown_ = std::move(onShutdown);
    watcher->sampleRate_ = jack_get_sample_rate(client);
    watcher->frames_.store(jack_get_buffer_size(client), std::memory_order_relaxed);
    watcher->lastCycleAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    if (jack_set_process_callback(client, &JackWatcher::Process, watcher.get()) != 0) {
        return nullptr;
    }
    jack_on_shutdown(client, &JackWatcher::Shutdown, watcher.get());
    if (jack_set_client_registration_callback(client, &JackWatcher::ClientRegistered,
                                              watcher.get()) != 0 ||
        jack_set_port_registration_callback(client, &JackWatcher::PortRegistered, watcher.get()) !=
            0 ||
        jack_set_port_connect_callback(client, &JackWatcher::PortsConnected, watcher.get()) != 0) {
        return nullptr;
    }
    if (jack_activate(client) != 0) {
        return nullptr;
    }
    return watcher;
}

bool JackWatcher::LibraryIsPipeWires() {
    return std::strstr(jack_get_version_string(), "PipeWire") != nullptr;
}

JackWatcher::~JackWatcher() {
    if (client_ != nullptr) {
        // Also right after a shutdown: the client's memory is released and nothing blocks.
        jack_client_close(client_);
    }
}

int JackWatcher::Process(std::uint32_t frames, void* self) {
    auto* watcher = static_cast<JackWatcher*>(self);
    watcher->frames_.store(frames, std::memory_order_relaxed);
    watcher->lastCycleAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    watcher->cycles_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

void JackWatcher::ClientRegistered(const char*, int registered, void* self) {
    static_cast<JackWatcher*>(self)->countRemoval(registered);
}

void JackWatcher::PortRegistered(std::uint32_t, int registered, void* self) {
    static_cast<JackWatcher*>(self)->countRemoval(registered);
}

void JackWatcher::PortsConnected(std::uint32_t, std::uint32_t, int connected, void* self) {
    static_cast<JackWatcher*>(self)->countRemoval(connected);
}

void JackWatcher::countRemoval(int added) {
    if (added == 0) {
        removals_.fetch_add(1, std::memory_order_relaxed);
    }
}

std::chrono::microseconds JackWatcher::period() const {
    if (sampleRate_ == 0) {
        return std::chrono::microseconds{0};
    }
    return std::chrono::microseconds(1'000'000LL * frames_.load(std::memory_order_relaxed) /
                                     sampleRate_);
}

void JackWatcher::Shutdown(void* self) {
    auto* watcher = static_cast<JackWatcher*>(self);
    watcher->alive_.store(false, std::memory_order_release);
    if (watcher->onShutdown_) {
        watcher->onShutdown_();
    }
}

bool JackWatcher::stalled(std::chrono::milliseconds limit) const {
    const Clock::time_point lastCycle{
        Clock::duration{lastCycleAt_.load(std::memory_order_relaxed)}};
    return alive() && Clock::now() - lastCycle > limit;
}

bool JackWatcher::waitForCycle(std::uint64_t target, std::chrono::milliseconds stallLimit) const {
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
        if (now != seen) {
            seen = now;
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress > stallLimit) {
            return false;
        }
    }
    return alive();
}

bool JackWatcher::connected(const std::string& port, const std::string& otherPort) const {
    bool found = false;
    ForEachConnection(client_, port, [&](const char* name) {
        found = otherPort == name;
        return !found;
    });
    return found;
}

std::vector<std::string> JackWatcher::aliases(const std::string& port) const {
    jack_port_t* handle = jack_port_by_name(client_, port.c_str());
    if (handle == nullptr) {
        return {};
    }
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

bool JackWatcher::hasConnections(const std::string& port) const {
    bool any = false;
    ForEachConnection(client_, port, [&](const char*) {
        any = true;
        return false;
    });
    return any;
}

void JackWatcher::disconnectAll(const std::string& port) {
    jack_port_t* handle = jack_port_by_name(client_, port.c_str());
    if (handle == nullptr) {
        return;
    }
    const bool isOutput = (jack_port_flags(handle) & JackPortIsOutput) != 0;
    std::vector<std::string> others;
    ForEachConnection(client_, port, [&](const char* name) {
        others.emplace_back(name);
        return true;
    });
    for (const std::string& other : others) {
        if (isOutput) {
            jack_disconnect(client_, port.c_str(), other.c_str());
        } else {
            jack_disconnect(client_, other.c_str(), port.c_str());
        }
    }
}

bool JackSendBudget::reserve(std::size_t bytes, const JackWatcher& watcher,
                             std::chrono::milliseconds stallLimit) {
    if (bytes > kLargestMessage || !watcher.alive()) {
        return false;
    }
    if (watcher.cycles() >= lastWriteCycle_ + kDrainCycles) {
        queued_ = 0;
    }
    if (queued_ + bytes + kLengthPrefix <= kRingBytes) {
        return true;
    }
    if (!watcher.waitForCycle(lastWriteCycle_ + kDrainCycles, stallLimit)) {
        return false;
    }
    queued_ = 0;
    return true;
}

void JackSendBudget::commit(std::size_t bytes, const JackWatcher& watcher) {
    queued_ += bytes + kLengthPrefix;
    // Read after the write: the cycle that is in progress now may have run the output client
    // before the write, but the one after it starts later, and it has completed once the count
    // has grown by kDrainCycles.
    lastWriteCycle_ = watcher.cycles();
}

bool JackSendBudget::pending(const JackWatcher& watcher) const {
    return queued_ > 0 && watcher.alive() && watcher.cycles() < lastWriteCycle_ + kDrainCycles;
}

void JackSendBudget::reset() {
    queued_ = 0;
    lastWriteCycle_ = 0;
}

} // namespace quorvane::rtmidi
