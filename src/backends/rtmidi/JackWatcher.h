#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::rtmidi {

// A JACK client without ports that watches the server on behalf of RtMidi's clients, which
// report neither the server's death nor the progress of the graph. Its process callback counts
// cycles, so a caller can wait until a new connection has carried a few periods; its shutdown
// callback records the server's death, after which RtMidi's calls must not be trusted. The
// client itself lives in JackWatcher.cpp, which only builds that have JACK compile.
class JackWatcher {
public:
    // Connects to the running server of the environment (JACK_DEFAULT_SERVER) without ever
    // starting one. Null when no server answers. `onShutdown`, if set, runs on a JACK thread
    // when the server goes away: it must only note the fact (e.g. write to a pipe).
    static std::unique_ptr<JackWatcher> Open(const std::string& clientName,
                                             std::function<void()> onShutdown = {});
    // Whether the program's libjack is PipeWire's, whose server is PipeWire.
    static bool LibraryIsPipeWires();
    // The version of the program's libjack.
    static std::string LibraryVersion();

    virtual ~JackWatcher() = default;

    virtual bool alive() const = 0;
    // Process cycles completed since the watcher was activated.
    virtual std::uint64_t cycles() const = 0;
    // Clients, ports and connections removed anywhere in the graph since the watcher opened, as
    // far as the server reports them. PipeWire's libjack keeps the objects of removed ones in
    // each client and clears the oldest once a client holds more than 128, which a listing in
    // progress in that client may still be reading; the count tells when to replace the clients.
    virtual std::uint64_t removals() const = 0;
    // Duration of the latest process cycle (the server's period, which PipeWire changes as its
    // clients ask for other latencies).
    virtual std::chrono::microseconds period() const = 0;
    // The server's sample rate, frames per second.
    virtual std::uint32_t sampleRate() const = 0;

    // Whether the server, though alive, has completed no cycle for `limit` (frozen or
    // overloaded): every request to it would then wait until it runs again.
    virtual bool stalled(std::chrono::milliseconds limit) const = 0;

    // Waits until the cycle count has reached `target`. False when the server died first or
    // when no cycle completed for `stallLimit` (a frozen or overloaded server).
    virtual bool waitForCycle(std::uint64_t target, std::chrono::milliseconds stallLimit) const = 0;

    // Whether the ports named in full ("client:port") are connected to each other; false when
    // either does not exist.
    virtual bool connected(const std::string& port, const std::string& otherPort) const = 0;
    // The aliases of the port named in full; empty when it has none or does not exist.
    virtual std::vector<std::string> aliases(const std::string& port) const = 0;
    // Whether the port has any connection at all.
    virtual bool hasConnections(const std::string& port) const = 0;
    // Asks the server to remove every connection of the port named in full, whoever made them.
    // The server puts the graph without them to use from a later cycle on.
    virtual void disconnectAll(const std::string& port) = 0;
    // The longest message that reaches the port named in full whole: on PipeWire, what its
    // bridge to an ALSA MIDI port passes (see PipeWireAlsaBridge.h); elsewhere SIZE_MAX.
    virtual std::size_t longestWholeMessageTo(const std::string& port) const = 0;
};

// Keeps RtMidi's JACK output from blocking. RtMidi queues each outgoing message with a four-byte
// length in a ring of 16 383 usable bytes that the output client's process callback empties
// every cycle; when a message does not fit, `sendMessage` spins until it does, which is forever
// once the server has died. Messages that cannot fit at all are dropped without a word. This
// budget counts what may still sit in the ring and lets a message through only when it fits,
// after waiting for the ring to have been emptied (bounded).
class JackSendBudget {
public:
    static constexpr std::size_t kRingBytes = 16383;
    static constexpr std::size_t kLengthPrefix = 4;
    static constexpr std::size_t kLargestMessage = kRingBytes - kLengthPrefix; // 16 379
    // A write is certainly drained once this many cycles have completed after it: the cycle in
    // progress may have passed the output client already, and clients run in parallel.
    static constexpr std::uint64_t kDrainCycles = 3;

    // Call before handing `bytes` to RtMidi. False when the message can never fit, when the
    // server is gone, or when the ring was not drained within `stallLimit`.
    bool reserve(std::size_t bytes, const JackWatcher& watcher,
                 std::chrono::milliseconds stallLimit);
    // Call once RtMidi has taken the message that `reserve` admitted.
    void commit(std::size_t bytes, const JackWatcher& watcher);
    // Whether a message sent since the last `reset` may still sit in the ring: until then,
    // closing the port would lose it.
    bool pending(const JackWatcher& watcher) const;
    // Forget what was sent (a newly opened port starts with an empty ring).
    void reset();

private:
    std::size_t queued_ = 0;
    std::uint64_t lastWriteCycle_ = 0;
};

} // namespace quorvane::rtmidi
