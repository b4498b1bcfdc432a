#pragma once

#include "TestProcesses.h"

#include <optional>
#include <string>

namespace quorvane::e2e {

// Whether this process's libjack is PipeWire's (found first on the library path, as `pw-jack`
// arranges it) rather than the JACK server's own. Its clients can only reach a server of that
// kind.
bool LibjackIsPipeWires();

// A PipeWire of its own for one test, serving JACK programs through PipeWire's libjack: a
// session bus, the PipeWire daemon and its session manager (without which JACK clients are
// never scheduled), each a child process, all in a private runtime folder. The test process's
// PIPEWIRE_RUNTIME_DIR names that folder, so every client the test creates, and every program
// it starts, connects to this PipeWire.
class PrivatePipeWire {
public:
    // `quantumFrames`, when set, pins the graph's period at that many frames of 48 kHz;
    // otherwise PipeWire's defaults hold (1024 frames, or less when a client asks for less).
    PrivatePipeWire(std::string name, std::optional<int> quantumFrames);
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Starts the three programs and waits until a JACK client is scheduled; false (with the
    // programs' logs in `failure`) when that does not happen. Again after `stop`, in the same
    // folder.
    bool start(std::string& failure);
    // The daemon goes first, as when PipeWire dies under its clients; then the session manager
    // and the bus.
    void stop();
    // Stops and resumes the daemon, which drives the graph.
    void freeze();
    void thaw();

private:
    bool launch(std::string& failure);
    void writeConfiguration() const;
    std::string logs() const;

    std::string name_;
    std::optional<int> quantumFrames_;
    std::string runtimeDirectory_;
    std::optional<ChildProcess> bus_;
    std::optional<ChildProcess> daemon_;
    std::optional<ChildProcess> sessionManager_;
};

} // namespace quorvane::e2e
