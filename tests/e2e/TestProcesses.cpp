/*
 * Runs the end-to-end tests' helper programs as child processes: a JACK server, the board
 * simulator and a through client. The constructor of ChildProcess forks the program and, when its
 * output is captured, starts a thread that splits stdout into lines for waitForLine. Programs
 * report their port names in a "ready" line, so those names exist only after a successful start.
 * The server comes first, because launch puts its name in the environment that later programs and
 * clients inherit. Unreaped children are also kept in one global list, from which FailHung can
 * stop them when a test is stuck.
 */
#include "TestProcesses.h"

#include "PortNames.h"
#include "PrivatePipeWire.h"
#include "link/MidiLink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <jack/jack.h>
#include <sstream>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// At the 48000 Hz that launch asks for, 256 frames make a cycle of about 5.3 ms.
constexpr int kDefaultPeriodFrames = 256;

// Programs started and not yet reaped, for FailHung.
std::mutex g_childrenMutex;
// Guarded by g_childrenMutex. A pid leaves the list when reap collects it, since the kernel may
// then give the number to an unrelated process.
std::vector<pid_t> g_children;

void Register(pid_t pid) {
    const std::lock_guard lock(g_childrenMutex);
    g_children.push_back(pid);
}

void Unregister(pid_t pid) {
    const std::lock_guard lock(g_childrenMutex);
    std::erase(g_children, pid);
}

// A file that cannot be opened gives an empty string, so a failure message can still be put
// together without its log.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A client of the private server for the harness's own questions: the jackd named `server`, or
// the environment's server when that is empty (PipeWire takes a server name for the name of its
// socket). libjack's complaints while the server is not up yet are not wanted on stderr.
jack_client_t* OpenProbe(const std::string& server) {
    // These handlers belong to the whole process, so they also silence libjack for the test's
    // other clients.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    if (server.empty()) {
        // Without JackNoStartServer, libjack could start a server of its own, and the probe would
        // succeed although the harness's server is down.
        return jack_client_open("quorvane-e2e-probe", JackNoStartServer, &status);
    }
    return jack_client_open("quorvane-e2e-probe",
                            static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, server.c_str());
}

// Names of this harness's servers that died without leaving JACK's registry of servers. The
// registry (/dev/shm/jack-shm-registry) has eight slots for the whole machine, and a slot is
// freed only by its server's clean exit or by another server of the same name; a test process
// that crashed can leave its server to die uncleanly. Layout of jackd2's registry header: magic
// "JACK", then at byte 24 eight entries of {pid, "jack-<uid>:<name>:"}, 264 bytes each.
std::vector<std::string> LeakedServerNames() {
    constexpr std::size_t kFirstEntry = 24;
    constexpr std::size_t kEntrySize = 264;
    constexpr std::size_t kEntries = 8;
    std::vector<std::string> names;
    std::ifstream file("/dev/shm/jack-shm-registry", std::ios::binary);
    // 24 + 8 * 264 = 2136 bytes. A missing or shorter file fails the read below and counts as
    // having no leaked servers.
    std::vector<char> bytes(kFirstEntry + kEntries * kEntrySize);
    // The magic is stored as a 32-bit integer, so its bytes read backwards on a little-endian
    // machine.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        std::string_view(bytes.data(), 4) != "KCAJ") {
        return names;
    }
    const std::string prefix = "jack-" + std::to_string(getuid()) + ":quorvane-e2e-";
    for (std::size_t i = 0; i < kEntries; ++i) {
        const char* entry = bytes.data() + kFirstEntry + i * kEntrySize;
        pid_t pid;
        std::memcpy(&pid, entry, sizeof pid);
        // The bound of 257 keeps the scan inside the 260 bytes left in the entry, even if the
        // label has no terminator.
        const std::string label(entry + sizeof pid, strnlen(entry + sizeof pid, 257));
        // Signal 0 sends nothing and just tests for existence. EPERM would mean a live process of
        // another user, so ESRCH alone counts as dead. A pid of 0 must be excluded, because kill
        // would take it for the caller's own process group.
        const bool dead = pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
        if (dead && label.rfind(prefix, 0) == 0 && label.back() == ':') {
            // For "jack-1000:quorvane-e2e-4242-1:", 30 characters long, start is 10 and the length
            // is 30 - 1 - 10 = 19, which gives "quorvane-e2e-4242-1".
            const auto start = label.find(':') + 1;
            names.push_back(label.substr(start, label.size() - 1 - start));
        }
    }
    return names;
}

// The test process's environment with `overrides` ("NAME=value") replacing or adding variables.
std::vector<std::string> WithEnvironment(const std::vector<std::string>& overrides) {
    const auto nameOf = [](const std::string& variable) {
        return variable.substr(0, variable.find('='));
    };
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Inherited values are left out rather than followed by the new ones: with two entries of
        // one name, getenv usually returns the first.
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            return nameOf(o) == nameOf(variable);
        });
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    return variables;
}

// The value of `key="..."` or `key=word` in `line`.
std::string Field(const std::string& line, const std::string& key) {
    // The quoted form has to be tried first, since `key=` matches it too. From `in="Board Sim:1"`
    // the plain search would return `"Board`, cut at the space.
    const std::string quoted = key + "=\"";
    if (const auto start = line.find(quoted); start != std::string::npos) {
        const auto begin = start + quoted.size();
        return line.substr(begin, line.find('"', begin) - begin);
    }
    const std::string plain = key + "=";
    if (const auto start = line.find(plain); start != std::string::npos) {
        const auto begin = start + plain.size();
        // When the word ends the line, find returns npos and the huge length makes substr take the
        // rest.
        return line.substr(begin, line.find(' ', begin) - begin);
    }
    return {};
}

} // namespace

std::string LogDirectory() {
    // Made once per process. The result of mkdir is ignored, so an existing directory is fine, but
    // its parent must exist already.
    static const std::string directory = [] {
        const std::string path = QUORVANE_E2E_LOG_DIR;
        mkdir(path.c_str(), 0755);
        return path;
    }();
    return directory;
}

std::string ListedName(const std::string& name) {
    return rtmidi::ShortPortName(name, kPortNameMaxLength);
}

// A program that cannot be executed is not reported here: the child exits with 127, and callers
// notice that it stopped running or that its output closed.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool captureOutput,
                           const std::string& logPath,
                           const std::vector<std::string>& environment) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    // Built before the fork: the child of a threaded process may only call what is safe there.
    const std::vector<std::string> variables = WithEnvironment(environment);
    std::vector<char*> envp;
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);

    int output[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other children. A write end inherited by
    // another program would hold back end-of-file after this one has exited.
    if (captureOutput && pipe2(output, O_CLOEXEC) != 0) {
        return;
    }
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Dies with the test process, whatever way that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal works only from the prctl call on. If the parent ended between fork and
        // prctl, the child already has another parent and would never be signalled, so it leaves
        // now.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(captureOutput ? output[1] : log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execvpe(arguments[0], arguments.data(), envp.data());
        _exit(127);
    }
    if (log >= 0) {
        close(log);
    }
    if (captureOutput) {
        // The parent's copy of the write end must go, or the reader would never see end-of-file.
        close(output[1]);
        if (pid_ > 0) {
            reader_ = std::thread([this, fd = output[0]] { readOutput(fd); });
        } else {
            close(output[0]);
        }
    }
    if (pid_ > 0) {
        Register(pid_);
    }
}

ChildProcess::~ChildProcess() {
    // Stopping comes before joining: the reader returns at end-of-file, which a program still
    // holding the pipe would delay indefinitely.
    if (started()) {
        stop(SIGTERM, 10s);
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Runs on reader_ and owns `fd`. Reads need not match lines: "rea" followed by "dy a\npa" stores
// "ready a" and keeps "pa" pending. Text after the last newline is not stored.
void ChildProcess::readOutput(int fd) {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            {
                const std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, end));
            }
            changed_.notify_all();
            pending.erase(0, end + 1);
        }
    }
    close(fd);
    {
        const std::lock_guard lock(mutex_);
        // Lets waitForLine give up as soon as a program closes its output, instead of sitting out
        // the whole limit.
        outputClosed_ = true;
    }
    changed_.notify_all();
}

// Polls, because waitpid has no timeout; a limit of zero checks once. After exited_ is set, the
// pid is not waited for again.
bool ChildProcess::reap(std::chrono::milliseconds limit) {
    const auto giveUpAt = Clock::now() + limit;
    while (!exited_) {
        const pid_t done = waitpid(pid_, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as exited.
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            exited_ = true;
            Unregister(pid_);
            break;
        }
        if (Clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Collects the child as a side effect if it has exited. Until collected, a dead child keeps its
// pid, so a kill right after a true result cannot hit a stranger.
bool ChildProcess::running() {
    return started() && !reap(0ms);
}

void ChildProcess::signal(int number) {
    if (running()) {
        kill(pid_, number);
    }
}

// False means that SIGKILL was needed. PrivateJackServer::stop relies on this to learn that the
// server had no chance to clean up.
bool ChildProcess::stop(int number, std::chrono::milliseconds limit) {
    if (!running()) {
        return true;
    }
    kill(pid_, number);
    if (reap(limit)) {
        return true;
    }
    kill(pid_, SIGKILL);
    reap(10s);
    return false;
}

// Starts at the oldest stored line, so one printed before the call is found too. Gives nullopt
// both on timeout and when the output closes without a match. `match` runs with mutex_ held and
// must not call back into this object.
std::optional<std::string>
ChildProcess::waitForLine(const std::function<bool(const std::string&)>& match,
                          std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Kept outside the predicate, so that each wake-up looks only at lines not yet checked.
    std::size_t checked = 0;
    std::optional<std::string> found;
    changed_.wait_for(lock, limit, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (match(lines_[checked])) {
                found = lines_[checked];
                return true;
            }
        }
        return outputClosed_;
    });
    return found;
}

std::vector<std::string> ChildProcess::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

PrivateJackServer::PrivateJackServer(std::optional<int> periodFrames)
    : periodFrames_(periodFrames.value_or(kDefaultPeriodFrames)) {
    static std::atomic<int> counter{0};
    // Gives names such as "quorvane-e2e-4242-1", whose beginning LeakedServerNames looks for;
    // change both together.
    name_ = "quorvane-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    logPath_ = LogDirectory() + "/" + name_ + ".log";
    if (LibjackIsPipeWires()) {
        // Gets the optional itself, so the default of 256 frames applies to jackd alone.
        pipeWire_ = std::make_unique<PrivatePipeWire>(name_, periodFrames);
    }
}

// Takes over the name of an earlier server to reclaim its slot. logPath_ is built from name_, so
// name_ must be declared before it in the class.
PrivateJackServer::PrivateJackServer(std::string name)
    : name_(std::move(name)), periodFrames_(kDefaultPeriodFrames),
      logPath_(LogDirectory() + "/" + name_ + ".log") {}

PrivateJackServer::~PrivateJackServer() {
    if (process_) {
        // A frozen server would not act on SIGTERM until continued, and stop would end up killing
        // it.
        process_->signal(SIGCONT);
        stop();
    }
}

bool PrivateJackServer::start(std::string& failure) {
    if (pipeWire_) {
        return pipeWire_->start(failure);
    }
    static std::once_flag reclaimed;
    // Done once, before the first launch, which needs a free slot itself. Each leaked name gets a
    // short-lived server, whose destructor stops it at the end of the iteration.
    std::call_once(reclaimed, [] {
        for (const std::string& name : LeakedServerNames()) {
            PrivateJackServer leaked(name);
            std::string ignored;
            leaked.launch(ignored);
        }
    });
    return launch(failure);
}

bool PrivateJackServer::launch(std::string& failure) {
    // Clients that name no server use this variable, and children started later inherit it.
    // Reclaiming sets it as well, so the launch of the real server has to come last.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    // Options before "-d" are jackd's and those after "dummy" the driver's: -R asks for realtime
    // scheduling, while this -r is the sample rate. The dummy driver needs no sound hardware.
    process_.emplace(std::vector<std::string>{"jackd", "-R", "-S", "-n", name_, "-d", "dummy", "-r",
                                              "48000", "-p", std::to_string(periodFrames_)},
                     false, logPath_);
    const auto giveUpAt = Clock::now() + 10s;
    // Being able to open a client is the sign that the server is up. If jackd exits early, the
    // loop ends at once and its log goes into `failure`.
    while (process_->running() && Clock::now() < giveUpAt) {
        if (jack_client_t* probe = OpenProbe(name_)) {
            jack_client_close(probe);
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    failure = "JACK server " + name_ + " did not come up:\n" + ReadFile(logPath_);
    return false;
}

void PrivateJackServer::stop() {
    if (pipeWire_) {
        pipeWire_->stop();
        return;
    }
    if (!process_ || !process_->started()) {
        return;
    }
    if (!process_->stop(SIGTERM, 10s)) {
        // A server that had to be killed keeps its slot in JACK's registry of servers (eight
        // for the whole machine) until a server of the same name starts and stops cleanly.
        ChildProcess again({"jackd", "-r", "-n", name_, "-d", "dummy", "-r", "48000"}, false,
                           logPath_ + ".reclaim");
        const auto giveUpAt = Clock::now() + 10s;
        // The server must be up before it is stopped, or its exit would not free the slot. The
        // destructor of `again` stops it at the end of this block.
        while (again.running() && Clock::now() < giveUpAt) {
            if (jack_client_t* probe = OpenProbe(name_)) {
                jack_client_close(probe);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    removeLeftoverSemaphores();
}

void PrivateJackServer::removeLeftoverSemaphores() const {
    // Clients still attached when the server goes leave their semaphores behind.
    const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + name_ + "_";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

// The server stays in place with its clients attached but does no work until thaw. SIGSTOP cannot
// be caught or ignored. start must have been called before.
void PrivateJackServer::freeze() {
    if (pipeWire_) {
        pipeWire_->freeze();
    } else {
        process_->signal(SIGSTOP);
    }
}

void PrivateJackServer::thaw() {
    if (pipeWire_) {
        pipeWire_->thaw();
    } else {
        process_->signal(SIGCONT);
    }
}

// An unreachable server gives an empty list, just like a server without MIDI ports.
std::vector<std::string> PrivateJackServer::allMidiPorts() const {
    std::vector<std::string> names;
    jack_client_t* probe = OpenProbe(pipeWire_ ? std::string{} : name_);
    if (probe == nullptr) {
        return names;
    }
    // Flags of 0 select inputs and outputs alike; a null result means that no port matched.
    if (const char** ports = jack_get_ports(probe, nullptr, JACK_DEFAULT_MIDI_TYPE, 0)) {
        for (const char** port = ports; *port != nullptr; ++port) {
            names.emplace_back(*port);
        }
        jack_free(static_cast<void*>(ports));
    }
    jack_client_close(probe);
    return names;
}

// Connects to the environment's default server, so that must be running first. If it cannot be
// reached, client_ stays null and nothing is counted.
XrunCounter::XrunCounter() {
    jack_status_t status{};
    client_ = jack_client_open("quorvane-e2e-xruns", JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    // Callbacks must be set before jack_activate. They hold `this`, so the object may not move
    // while the client is open.
    jack_set_xrun_callback(
        client_,
        [](void* self) {
            static_cast<XrunCounter*>(self)->xruns_.fetch_add(1);
            return 0;
        },
        this);
    jack_set_process_callback(
        client_,
        [](jack_nframes_t frames, void* self) {
            static_cast<XrunCounter*>(self)->countSkippedCycles(frames);
            return 0;
        },
        this);
    jack_activate(client_);
}

// Called from the process callback, where jack_last_frame_time gives the start of the current
// cycle. With 256 frames, a cycle at 1024 expects 1280 next; a start at 1536 adds one, and so does
// a longer gap. The first cycle only sets the expectation.
void XrunCounter::countSkippedCycles(std::uint32_t frames) {
    const jack_nframes_t start = jack_last_frame_time(client_);
    if (expectedStart_ && start != *expectedStart_) {
        xruns_.fetch_add(1);
    }
    expectedStart_ = start + frames;
}

XrunCounter::~XrunCounter() {
    if (client_ != nullptr) {
        jack_client_close(client_);
    }
}

namespace {

// Starts one of the tests' programs with `options`, its output captured and its log named after
// `name`, and waits for its "ready" line; nullopt, with the log in `failure`, when none comes.
std::optional<std::string> StartUntilReady(std::optional<ChildProcess>& process,
                                           const std::string& path,
                                           const std::vector<std::string>& options,
                                           const std::string& name, std::string& failure) {
    static std::atomic<int> counter{0};
    const std::string logPath = LogDirectory() + "/" + name + "-" + std::to_string(getpid()) + "-" +
                                std::to_string(++counter) + ".log";
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), options.begin(), options.end());
    // If `process` already holds a program, emplace destroys it first, which stops it before the
    // new one starts.
    process.emplace(argv, true, logPath);
    auto ready = process->waitForLine(
        [](const std::string& line) { return line.rfind("ready ", 0) == 0; }, 10s);
    if (!ready) {
        failure = "the program " + name + " did not get ready:\n" + ReadFile(logPath);
    }
    return ready;
}

} // namespace

SimulatorProgram::SimulatorProgram(std::vector<std::string> options)
    : options_(std::move(options)) {}

// api, in and out are filled only on success. A line `ready api=jack in="Sim:in" out="Sim:out"`
// sets them to jack, Sim:in and Sim:out.
bool SimulatorProgram::start(std::string& failure) {
    const auto ready =
        StartUntilReady(process_, QUORVANE_BOARD_SIM_PATH, options_, "board-sim", failure);
    if (!ready) {
        return false;
    }
    api = Field(*ready, "api");
    in = Field(*ready, "in");
    out = Field(*ready, "out");
    return true;
}

void SimulatorProgram::stop() {
    if (process_) {
        process_->stop(SIGTERM, 10s);
    }
}

// The names are copied now, so the simulator must have started already for its `in` and `out` to
// be known.
ThroughProgram::ThroughProgram(const std::string& boardIn, const std::string& boardOut)
    : options_{"--beside", boardIn, boardOut} {}

bool ThroughProgram::start(std::string& failure) {
    const auto ready = StartUntilReady(process_, QUORVANE_THROUGH_CLIENT_PATH, options_,
                                       "through-client", failure);
    if (!ready) {
        return false;
    }
    in = Field(*ready, "in");
    out = Field(*ready, "out");
    return true;
}

// Searches from the end for the latest report: after "passed 3" and "passed 7" it returns 7. Zero
// also stands for not started or nothing reported yet.
std::size_t ThroughProgram::passed() const {
    if (!process_) {
        return 0;
    }
    const std::string prefix = "passed ";
    const std::vector<std::string> lines = process_->lines();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind(prefix, 0) == 0) {
            return std::stoul(line->substr(prefix.size()));
        }
    }
    return 0;
}

void FailHung(const std::string& what) {
    std::fprintf(stderr, "HUNG: %s did not return; stopping the test programs\n", what.c_str());
    std::vector<pid_t> children;
    {
        const std::lock_guard lock(g_childrenMutex);
        // Copied so that the lock is not held during the waits below.
        children = g_children;
    }
    for (const pid_t pid : children) {
        // A frozen child must be continued before it can handle SIGTERM.
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
    }
    // A JACK server killed outright would keep its registry slot: give it time to stop.
    const auto giveUpAt = Clock::now() + 10s;
    // All children share the one deadline, so together they get 10 seconds to stop.
    for (const pid_t pid : children) {
        while (waitpid(pid, nullptr, WNOHANG) == 0 && Clock::now() < giveUpAt) {
            std::this_thread::sleep_for(10ms);
        }
        // Zero means still running. A child collected by the loop above gives -1 here and is not
        // killed.
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Skips destructors and exit handlers, which could block on whatever is hung.
    std::_Exit(EXIT_FAILURE);
}

} // namespace quorvane::e2e
