// Live control latency: the editor's pitch wheel on the CV/DAC page is dragged through 1000
// positions while the link is open to the simulator program over JACK (period 64 frames). For
// each position the time runs from the slider's value change (the call a mouse drag makes) to
// the process cycle in which the pitch bend message reaches the simulator's input port, seen by
// a probe client connected to the same editor port. The simulator's own record of what it
// received (--verbose) tells whether any message was lost on the way.
#include "BoardLink.h"
#include "CountingDialogs.h"
#include "EditorForms.h"
#include "JackProbe.h"
#include "QuorvaneApplication.h"
#include "RtMidiBackend.h"
#include "Statistics.h"
#include "ui_CvDacPage.h"
#include "ui_Unit1.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iostream>
#include <random>
#include <set>
#include <thread>

namespace quorvane::bench {

namespace {

using namespace std::chrono_literals;

constexpr int kJackPeriodFrames = 64;
constexpr int kPositions = 1000;
// Pitch wheel positions of the drag: all different, so each message names its position.
constexpr int kFirstPosition = 4000;
constexpr int kPositionStep = 8;
// Time between two positions, drawn at random so that the changes fall on every phase of the
// JACK cycle, as a hand's do.
constexpr int kShortestGapUs = 1000;
constexpr int kLongestGapUs = 4000;
constexpr auto kStragglerWait = 2s;
constexpr std::uint8_t kPitchBendStatus = 0xE0;

int PositionOf(std::uint8_t low, std::uint8_t high) {
    return low | (high << 7);
}

// The positions of the pitch bend messages among the simulator's lines "in: E0 LL MM".
std::multiset<int> ReceivedPositions(const std::vector<std::string>& lines, std::size_t from) {
    std::multiset<int> positions;
    for (std::size_t i = from; i < lines.size(); ++i) {
        unsigned status = 0;
        unsigned low = 0;
        unsigned high = 0;
        if (std::sscanf(lines[i].c_str(), "in: %2X %2X %2X", &status, &low, &high) == 3 &&
            (status & 0xF0) == kPitchBendStatus) {
            positions.insert(
                PositionOf(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)));
        }
    }
    return positions;
}

// The editor's windows on the real RtMidi backend, its link open to the simulator program on a
// private JACK server, and the probe beside the simulator.
class LiveSetup {
public:
    bool start(std::string& failure) {
        if (!scene_.start(failure)) {
            return false;
        }
        backend_.emplace();
        forms_.emplace(EditorEnvironment{*backend_, dialogs_, documents_.path(),
                                         QCoreApplication::applicationDirPath()});
        TForm1& form = forms_->Form1;
        form.show();
        form.ui().PageControl1->setCurrentWidget(form.ui().TabCV);
        if (!OpenOnSimulator(form.link(), scene_.simulator, failure)) {
            return false;
        }
        probe_.emplace();
        const std::vector<std::string> sources = probe_->connectionsOf(scene_.simulator.in);
        if (!probe_->opened() || sources.size() != 1 || !probe_->listenTo(sources.front())) {
            failure = "the probe cannot listen to the editor's output";
            return false;
        }
        xruns_.emplace();
        return true;
    }

    QSlider& slider() { return *forms_->Form1.cvUi().tbarPitchWheel; }
    JackProbe& probe() { return *probe_; }
    e2e::ChildProcess& simulator() { return scene_.simulator.process(); }
    CountingDialogs& dialogs() { return dialogs_; }
    int xruns() const { return xruns_->count(); }

private:
    e2e::Scene scene_{{"--verbose"}, kJackPeriodFrames};
    std::optional<RtMidiBackend> backend_;
    CountingDialogs dialogs_;
    QTemporaryDir documents_;
    std::optional<EditorForms> forms_;
    std::optional<JackProbe> probe_;
    std::optional<e2e::XrunCounter> xruns_;
};

// Moves the slider as a drag does, one position after the other; when each change was made.
std::vector<Clock::time_point> Drag(QSlider& slider, std::mt19937& random) {
    std::uniform_int_distribution<int> gap(kShortestGapUs, kLongestGapUs);
    std::vector<Clock::time_point> changed(kPositions);
    slider.setSliderDown(true);
    for (int i = 0; i < kPositions; ++i) {
        changed[static_cast<std::size_t>(i)] = Clock::now();
        slider.setSliderPosition(kFirstPosition + i * kPositionStep);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
    }
    slider.setSliderDown(false);
    return changed;
}

// Waits until the simulator has reported `expected` pitch bends after line `from`, or until
// the straggler wait is over.
std::multiset<int> AwaitSimulator(e2e::ChildProcess& simulator, std::size_t from,
                                  std::size_t expected) {
    const auto giveUpAt = Clock::now() + kStragglerWait;
    std::multiset<int> received = ReceivedPositions(simulator.lines(), from);
    while (received.size() < expected && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(10ms);
        received = ReceivedPositions(simulator.lines(), from);
    }
    return received;
}

void SliderDrag(benchmark::State& state, LiveSetup& setup) {
    std::mt19937 random(20240601);
    const double periodMs = Milliseconds(setup.probe().period());
    for (auto _ : state) {
        setup.probe().clear();
        setup.dialogs().boxes = 0;
        const std::size_t linesBefore = setup.simulator().lines().size();
        const int xrunsBefore = setup.xruns();

        const std::vector<Clock::time_point> changed = Drag(setup.slider(), random);
        const std::multiset<int> atSimulator =
            AwaitSimulator(setup.simulator(), linesBefore, kPositions);

        std::vector<double> latencies;
        std::set<int> arrived;
        for (const JackProbe::Arrival& arrival : setup.probe().arrivals()) {
            if ((arrival.bytes[0] & 0xF0) != kPitchBendStatus) {
                continue;
            }
            const int position = PositionOf(arrival.bytes[1], arrival.bytes[2]);
            const int index = (position - kFirstPosition) / kPositionStep;
            if (index < 0 || index >= kPositions || !arrived.insert(position).second) {
                continue;
            }
            latencies.push_back(
                Milliseconds(arrival.at - changed[static_cast<std::size_t>(index)]));
        }
        int lostAtSimulator = 0;
        for (int i = 0; i < kPositions; ++i) {
            lostAtSimulator += atSimulator.count(kFirstPosition + i * kPositionStep) == 0 ? 1 : 0;
        }
        const double p99 = Quantile(latencies, 0.99);
        state.counters["p50_ms"] = Median(latencies);
        state.counters["p99_ms"] = p99;
        state.counters["max_ms"] = Quantile(latencies, 1.0);
        state.counters["period_ms"] = periodMs;
        state.counters["p99-period_ms"] = p99 - periodMs;
        state.counters["lost"] = static_cast<double>(kPositions - static_cast<int>(arrived.size()));
        state.counters["lost_at_sim"] = lostAtSimulator;
        state.counters["refused"] = setup.dialogs().boxes;
        state.counters["xruns"] = setup.xruns() - xrunsBefore;
    }
}

} // namespace

} // namespace quorvane::bench

int main(int argc, char** argv) {
    using namespace quorvane::bench;
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    quorvane::QuorvaneApplication application(argc, argv);
    LiveSetup setup;
    std::string failure;
    if (!setup.start(failure)) {
        std::cerr << "quorvane-bench-live: " << failure << '\n';
        return 1;
    }
    benchmark::RegisterBenchmark("SliderDrag", &SliderDrag, std::ref(setup))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->ReportAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
