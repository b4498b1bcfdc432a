// Start-up and idle memory of the editor program against a bare Qt Widgets window of the same
// size, both started as programs on a private X display (Xvfb) with a private JACK server up,
// as the editor finds it on a machine without the ALSA sequencer.
//   Start-up: from the launch (just before fork) to the display reporting the main window
//     mapped.
//   Idle memory: the program's resident set (VmRSS) once it has sat shown for a while.
// Each run launches both, the order alternating from run to run. The second variant starts the
// editor with no MIDI service at all (no JACK server answers), which separates the editor's own
// cost from what connecting to JACK adds.
#include "Statistics.h"
#include "TestProcesses.h"
#include "WindowWatcher.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

namespace quorvane::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kIdleAfterShown = 1500ms;
constexpr auto kShowLimit = 30s;
constexpr int kJackPeriodFrames = 256;

// Resident memory of a process in MiB, by the kinds /proc/PID/status tells apart.
struct Resident {
    double total = 0;
    double anonymous = 0;
    double file = 0;
    double shared = 0;
};

Resident ResidentOf(pid_t pid) {
    std::map<std::string, double> kib;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    double value = 0;
    while (status >> key) {
        if (key == "VmRSS:" || key == "RssAnon:" || key == "RssFile:" || key == "RssShmem:") {
            status >> value;
            kib[key] = value;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return {kib["VmRSS:"] / 1024, kib["RssAnon:"] / 1024, kib["RssFile:"] / 1024,
            kib["RssShmem:"] / 1024};
}

struct Launch {
    double shownMs = 0;
    Resident resident;
};

// Starts the program, waits until its window is shown, lets it idle and measures it; stops it
// afterwards. nullopt when no window of it was shown.
std::optional<Launch> LaunchProgram(const std::string& path, WindowWatcher& watcher) {
    watcher.discardPending();
    const std::string log =
        e2e::LogDirectory() + "/" + std::filesystem::path(path).filename().string() + ".log";
    const auto start = Clock::now();
    e2e::ChildProcess program({path}, false, log);
    const auto shown = watcher.waitForWindow(kShowLimit);
    if (!shown || shown->pid <= 0) {
        return std::nullopt;
    }
    std::this_thread::sleep_for(kIdleAfterShown);
    return Launch{Milliseconds(shown->at - start), ResidentOf(shown->pid)};
}

// A private display, a private JACK server and a fresh home for the programs started here.
class Desktop {
public:
    bool start(std::string& failure) {
        home_ = MakeFolder("home");
        runtime_ = MakeFolder("runtime");
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");

        display_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                  "1280x900x24", "-nolisten", "tcp"},
                         true, e2e::LogDirectory() + "/bench-xvfb.log");
        const auto number = display_->waitForLine(
            [](const std::string& line) {
                return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
            },
            10s);
        if (!number) {
            failure = "Xvfb did not start";
            return false;
        }
        const std::string display = ":" + *number;
        setenv("DISPLAY", display.c_str(), 1);
        watcher_.emplace(display);
        if (!watcher_->connected()) {
            failure = "cannot connect to the display " + display;
            return false;
        }
        return jack_.start(failure);
    }

    ~Desktop() {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        std::filesystem::remove_all(runtime_, ignored);
    }

    WindowWatcher& watcher() { return *watcher_; }

private:
    static std::string MakeFolder(const std::string& name) {
        std::string path =
            (std::filesystem::temp_directory_path() / ("quorvane-bench-" + name + "-XXXXXX"))
                .string();
        // mkdtemp makes the folder readable by its owner only, as XDG_RUNTIME_DIR must be.
        return mkdtemp(path.data()) != nullptr ? path : std::string{};
    }

    std::string home_;
    std::string runtime_;
    std::optional<e2e::ChildProcess> display_;
    std::optional<WindowWatcher> watcher_;
    e2e::PrivateJackServer jack_{kJackPeriodFrames};
};

// Points the programs started while it lives at a JACK server that does not exist.
class NoJackServer {
public:
    NoJackServer() {
        const char* current = std::getenv("JACK_DEFAULT_SERVER");
        saved_ = current != nullptr ? current : "";
        setenv("JACK_DEFAULT_SERVER", "quorvane-bench-no-server", 1);
    }
    ~NoJackServer() { setenv("JACK_DEFAULT_SERVER", saved_.c_str(), 1); }
    NoJackServer(const NoJackServer&) = delete;
    NoJackServer& operator=(const NoJackServer&) = delete;

private:
    std::string saved_;
};

void Startup(benchmark::State& state, Desktop& desktop) {
    static int runs = 0;
    std::optional<NoJackServer> noJack;
    if (state.range(0) == 0) {
        noJack.emplace();
    }
    for (auto _ : state) {
        // Alternates which program starts first, so that neither always finds the caches warmed
        // by the other.
        const bool editorFirst = runs++ % 2 == 0;
        std::optional<Launch> editor;
        std::optional<Launch> bare;
        if (editorFirst) {
            editor = LaunchProgram(QUORVANE_EDITOR_PATH, desktop.watcher());
        }
        bare = LaunchProgram(QUORVANE_BARE_WINDOW_PATH, desktop.watcher());
        if (!editorFirst) {
            editor = LaunchProgram(QUORVANE_EDITOR_PATH, desktop.watcher());
        }
        if (!editor || !bare) {
            state.SkipWithError("a program showed no window");
            return;
        }
        state.counters["shown/bare"] = editor->shownMs / bare->shownMs;
        state.counters["memory/bare"] = editor->resident.total / bare->resident.total;
        state.counters["editor_ms"] = editor->shownMs;
        state.counters["bare_ms"] = bare->shownMs;
        state.counters["editor_MiB"] = editor->resident.total;
        state.counters["bare_MiB"] = bare->resident.total;
        state.counters["editor_anon_MiB"] = editor->resident.anonymous;
        state.counters["bare_anon_MiB"] = bare->resident.anonymous;
        state.counters["editor_file_MiB"] = editor->resident.file;
        state.counters["bare_file_MiB"] = bare->resident.file;
        state.counters["editor_shm_MiB"] = editor->resident.shared;
    }
}

} // namespace

} // namespace quorvane::bench

int main(int argc, char** argv) {
    using namespace quorvane::bench;
    benchmark::Initialize(&argc, argv);
    Desktop desktop;
    std::string failure;
    if (!desktop.start(failure)) {
        std::cerr << "quorvane-bench-startup: " << failure << '\n';
        return 1;
    }
    // One launch of each first, unmeasured: the first start of a program reads it from disk.
    LaunchProgram(QUORVANE_EDITOR_PATH, desktop.watcher());
    LaunchProgram(QUORVANE_BARE_WINDOW_PATH, desktop.watcher());
    benchmark::RegisterBenchmark("Startup", &Startup, std::ref(desktop))
        ->ArgName("jack")
        ->Arg(1)
        ->Arg(0)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
