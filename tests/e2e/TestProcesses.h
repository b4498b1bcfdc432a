#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct _jack_client;

namespace quorvane::e2e {

class PrivatePipeWire;

using namespace std::chrono_literals;

// A program started by a test. It receives SIGTERM when the test process dies, and the
// destructor stops it (SIGTERM, then SIGKILL if it lingers), so nothing outlives a test.
// Standard output is captured line by line when asked for; everything else goes to `logPath`.
// It inherits the test process's environment, with `environment` ("NAME=value") set on top.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, bool captureOutput,
                 const std::string& logPath, const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running();
    void signal(int number);
    // Sends `number` and waits for the exit; SIGKILL after `limit`. True when it exited in time.
    bool stop(int number = 15, std::chrono::milliseconds limit = 10s);

    // Waits until a line of standard output satisfies `match`; the line, or empty on timeout
    // or when the program has ended without one.
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds limit);
    std::vector<std::string> lines() const;

private:
    void readOutput(int fd);
    bool reap(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    bool exited_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool outputClosed_ = false;
};

// A JACK server of its own for one test, of the kind that this process's libjack talks to: a
// jackd with the dummy driver and a unique name, or a PipeWire (see PrivatePipeWire) when the
// test runs with PipeWire's libjack. The test process's environment names it, so every client
// the test creates, and every program it starts, uses it.
//
// A jackd asks for realtime scheduling, as JACK normally runs: with ordinary scheduling a busy
// machine makes the server miss deadlines, and a missed cycle drops or delays what it carried,
// enough for a reply to miss the link's wait. Where realtime is not permitted, the server says
// so in its log and runs with ordinary scheduling. It also runs in synchronous mode: the dummy
// driver has no sound card whose deadline it must keep, so a cycle waits for a client that a
// busy machine has not yet scheduled instead of going on without it, which loses the messages
// that client was to pass on.
class PrivateJackServer {
public:
    // `periodFrames`: a jackd's period, 256 frames when not given; PipeWire's quantum is pinned
    // at it when given and left to PipeWire otherwise.
    explicit PrivateJackServer(std::optional<int> periodFrames = std::nullopt);
    ~PrivateJackServer();

    const std::string& name() const { return name_; }
    bool onPipeWire() const { return pipeWire_ != nullptr; }
    // Starts the server and waits until a client can connect; false (with the server's log in
    // `failure`) when it does not come up.
    bool start(std::string& failure);
    // SIGTERM and wait: the way the server dies in the tests.
    void stop();
    void freeze();
    void thaw();
    // Full names of every MIDI port of the server, as JACK itself lists them.
    std::vector<std::string> allMidiPorts() const;

private:
    // A jackd of a name used before, to free what that one left behind.
    explicit PrivateJackServer(std::string name);
    bool launch(std::string& failure);
    void removeLeftoverSemaphores() const;

    std::string name_;
    int periodFrames_;
    std::string logPath_;
    std::optional<ChildProcess> process_;
    std::unique_ptr<PrivatePipeWire> pipeWire_;
};

// Counts the xruns on the server of the environment: cycles in which a client did not finish
// in time, which loses what that client was to send or receive. Besides those the server reports,
// it counts the cycles that its own client was woken too late for: PipeWire reports few of them
// (none before its first report), though a machine that stalls its clients so loses messages too.
class XrunCounter {
public:
    XrunCounter();
    ~XrunCounter();
    XrunCounter(const XrunCounter&) = delete;
    XrunCounter& operator=(const XrunCounter&) = delete;

    bool connected() const { return client_ != nullptr; }
    int count() const { return xruns_.load(); }

private:
    // On the process thread: whether this cycle starts where the last one ended.
    void countSkippedCycles(std::uint32_t frames);

    ::_jack_client* client_ = nullptr;
    std::atomic<int> xruns_{0};
    std::optional<std::uint32_t> expectedStart_; // process thread only
};

// The simulator program on the private server. `in` is the port it receives on (the editor's
// output), `out` the one it sends on (the editor's input).
class SimulatorProgram {
public:
    explicit SimulatorProgram(std::vector<std::string> options = {});

    // Starts it and waits for its "ready" line; false with the reason in `failure`.
    bool start(std::string& failure);
    void stop();
    bool running() { return process_ && process_->running(); }
    ChildProcess& process() { return *process_; }

    std::string api;
    std::string in;
    std::string out;

private:
    std::vector<std::string> options_;
    std::optional<ChildProcess> process_;
};

// The through-client program on the private server: a through port with no board behind it, or,
// given a board's ports, beside them as an interface's soft-thru (see ThroughClient). `in` is its
// port that receives, `out` the one that sends.
class ThroughProgram {
public:
    ThroughProgram() = default;
    ThroughProgram(const std::string& boardIn, const std::string& boardOut);
    // Starts it and waits until its connections carry messages; false with the reason in
    // `failure`.
    bool start(std::string& failure);
    // How many messages it has sent back so far, as far as it has said.
    std::size_t passed() const;

    std::string in;
    std::string out;

private:
    std::vector<std::string> options_;
    std::optional<ChildProcess> process_;
};

// Stops every program the tests started and ends the test process with a failure: used when a
// call under test does not return, so that a hang shows as a failure instead of a stuck run.
[[noreturn]] void FailHung(const std::string& what);

// Runs `call` on a thread of its own and returns its result; fails the run if it has not
// returned after `limit`. Only for "does not hang" bounds, which are generous.
template <typename Call>
auto WithinHangBound(const std::string& what, Call&& call, std::chrono::milliseconds limit = 15s) {
    using Result = decltype(call());
    std::packaged_task<Result()> task(std::forward<Call>(call));
    auto result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(limit) != std::future_status::ready) {
        runner.detach();
        FailHung(what);
    }
    runner.join();
    return result.get();
}

// The port names as the link shows them.
std::string ListedName(const std::string& name);

// A directory for the logs of this test run's programs.
std::string LogDirectory();

} // namespace quorvane::e2e
