/*
 * Runs a session bus, PipeWire and WirePlumber as child processes in a temporary folder and
 * reports them ready once a probe JACK client gets a process cycle. `start` checks that the folder
 * exists and hands over to `launch`, which writes the configuration and brings the programs up in
 * order of dependence, all against one deadline. If a step fails, `start` adds the logs to the
 * failure text and stops whatever had come up. The folder lives as long as the object, so `stop`
 * and `start` can alternate, and the destructor removes it.
 */
#include "PrivatePipeWire.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <jack/jack.h>
#include <sstream>
#include <thread>

namespace quorvane::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The limit for the whole launch, not for each step: if the bus took 3 s, 17 s remain for the
// daemon and the probe together.
constexpr std::chrono::seconds kStartLimit{20};

// A file that cannot be opened reads as empty text, so a program that was not reached leaves just
// its heading in `logs`.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits until `path` exists while `process` runs; false when it ended first or at `giveUpAt`.
bool WaitForFile(const std::string& path, ChildProcess& process, Clock::time_point giveUpAt) {
    // The path is tested before the process, so a file left by an earlier run would count as
    // success at once.
    while (!std::filesystem::exists(path)) {
        if (!process.running() || Clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Whether a JACK client of the environment's server gets process cycles: PipeWire accepts
// clients before its session manager runs, but schedules them only once that has placed them
// in the graph.
bool ClientIsScheduled(Clock::time_point giveUpAt) {
    // These handlers hold for the whole process and stay in place after the probe has closed.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("quorvane-e2e-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        return false;
    }
    std::atomic<int> cycles{0};
    jack_set_process_callback(
        probe,
        [](jack_nframes_t, void* count) {
            static_cast<std::atomic<int>*>(count)->fetch_add(1);
            return 0;
        },
        &cycles);
    // A failed activation needs no check of its own: the count stays 0 and the wait ends at the
    // deadline with false.
    jack_activate(probe);
    while (cycles.load() == 0 && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(10ms);
    }
    // The callback writes to `cycles` on this stack frame, so the client must be closed before the
    // function returns.
    jack_client_close(probe);
    return cycles.load() > 0;
}

} // namespace

bool LibjackIsPipeWires() {
    return std::strstr(jack_get_version_string(), "PipeWire") != nullptr;
}

PrivatePipeWire::PrivatePipeWire(std::string name, std::optional<int> quantumFrames)
    : name_(std::move(name)), quantumFrames_(quantumFrames) {
    // In the test run's own runtime folder when there is one, so that whatever a crashed test
    // leaves goes with it; not in the build folder, as a socket's path must stay short.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern =
        std::string(runtime != nullptr ? runtime : "/tmp") + "/" + name_ + "-XXXXXX";
    // mkdtemp replaces the X's in place. On failure the folder's name stays empty, which `start`
    // reports and the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr) {
        runtimeDirectory_ = pattern;
    }
}

PrivatePipeWire::~PrivatePipeWire() {
    // A process held by SIGSTOP does not act on SIGTERM until it is continued, so without this
    // `stop` would wait on a frozen daemon.
    thaw();
    stop();
    if (!runtimeDirectory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDirectory_, ignored);
    }
}

bool PrivatePipeWire::start(std::string& failure) {
    if (runtimeDirectory_.empty()) {
        failure = "no runtime folder for PipeWire";
        return false;
    }
    if (launch(failure)) {
        return true;
    }
    failure += '\n';
    failure += logs();
    stop();
    return false;
}

bool PrivatePipeWire::launch(std::string& failure) {
    const std::string& folder = runtimeDirectory_;
    const std::string bus = folder + "/bus";
    writeConfiguration();
    // The folder serves as the programs' home for runtime files, configuration and state, so
    // that nothing of the user's session is read or written.
    const std::vector<std::string> environment{
        "XDG_RUNTIME_DIR=" + folder,
        "PIPEWIRE_RUNTIME_DIR=" + folder,
        "XDG_CONFIG_HOME=" + folder + "/config",
        "XDG_STATE_HOME=" + folder + "/state",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus,
    };
    // The list above is for the child processes; the probe and the test's own clients run in this
    // process and find the server through its environment.
    setenv("PIPEWIRE_RUNTIME_DIR", folder.c_str(), 1);

    const auto giveUpAt = Clock::now() + kStartLimit;
    const std::string logBase = LogDirectory() + "/" + name_;
    // A socket left from before a restart would end the wait below before the new bus listens.
    std::filesystem::remove(bus);
    // With --nofork the bus stays the child itself, so that watching and stopping the child act on
    // the bus.
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--address=unix:path=" + bus},
                 false, logBase + "-dbus.log", environment);
    if (!WaitForFile(bus, *bus_, giveUpAt)) {
        failure = "the session bus did not come up";
        return false;
    }
    daemon_.emplace(std::vector<std::string>{"pipewire"}, false, logBase + "-pipewire.log",
                    environment);
    if (!WaitForFile(folder + "/pipewire-0", *daemon_, giveUpAt)) {
        failure = "PipeWire did not come up";
        return false;
    }
    sessionManager_.emplace(std::vector<std::string>{"wireplumber"}, false,
                            logBase + "-wireplumber.log", environment);
    // The session manager has no file to wait for; a scheduled client is the proof that it has
    // done its work.
    if (!ClientIsScheduled(giveUpAt)) {
        failure = "PipeWire " + name_ + " did not schedule a JACK client";
        return false;
    }
    return true;
}

void PrivatePipeWire::writeConfiguration() const {
    const std::filesystem::path drop =
        std::filesystem::path(runtimeDirectory_) / "config" / "pipewire" / "pipewire.conf.d";
    std::error_code ignored;
    std::filesystem::create_directories(drop, ignored);
    std::filesystem::create_directories(std::filesystem::path(runtimeDirectory_) / "state",
                                        ignored);
    if (!quantumFrames_) {
        return;
    }
    // Equal default, minimum and maximum leave clients no room to change the period: 64 frames at
    // 48000 Hz stay 1.33 ms.
    const std::string frames = std::to_string(*quantumFrames_);
    std::ofstream(drop / "quantum.conf") << "context.properties = {\n"
                                         << "    default.clock.rate = 48000\n"
                                         << "    default.clock.quantum = " << frames << "\n"
                                         << "    default.clock.min-quantum = " << frames << "\n"
                                         << "    default.clock.max-quantum = " << frames << "\n"
                                         << "}\n";
}

std::string PrivatePipeWire::logs() const {
    std::string text;
    // These names must match the log suffixes given in `launch`.
    for (const char* program : {"dbus", "pipewire", "wireplumber"}) {
        text += std::string("--- ") + program + ":\n" +
                ReadFile(LogDirectory() + "/" + name_ + "-" + program + ".log");
    }
    return text;
}

void PrivatePipeWire::stop() {
    for (std::optional<ChildProcess>* process : {&daemon_, &sessionManager_, &bus_}) {
        // Programs that never started are skipped, and the reset makes a second `stop` do nothing,
        // as when the destructor follows an explicit one.
        if (*process) {
            (*process)->stop(SIGTERM, 10s);
            process->reset();
        }
    }
}

void PrivatePipeWire::freeze() {
    if (daemon_) {
        daemon_->signal(SIGSTOP);
    }
}

// SIGCONT does not disturb a daemon that is already running, so this needs no preceding `freeze`.
void PrivatePipeWire::thaw() {
    if (daemon_) {
        daemon_->signal(SIGCONT);
    }
}

} // namespace quorvane::e2e
