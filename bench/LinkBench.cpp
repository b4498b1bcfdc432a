// The link's exchanges against a board that answers 2 ms after a request, on the in-process
// loopback and on JACK with a period of 64 frames:
//   ParameterRead: one parameter read over the floor of an exchange, 10 ms (the link's wait
//     after a send before it looks for the reply);
//   SettingsRead: the ten main settings over ten floors.
// Each run interleaves the loopback, JACK and a plain sleep of the floor, so that all three see
// the same load; the sleep shows how late the machine's timers wake up by themselves.
#include "BoardLink.h"
#include "BoardSimulator.h"
#include "LoopbackBackend.h"
#include "Statistics.h"
#include "link/DeviceProtocol.h"
#include "settings/SettingsTransfer.h"

#include <benchmark/benchmark.h>
#include <iostream>
#include <thread>

namespace quorvane::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kFloor = 10ms;
constexpr double kFloorMs = 10.0;
constexpr int kJackPeriodFrames = 64;
constexpr auto kAnswerDelay = 2ms;
constexpr int kParameterReadsPerRun = 40;
constexpr int kSettingsReadsPerRun = 5;
constexpr std::size_t kMainSettings = 10;
constexpr std::uint8_t kMainParameters[kMainSettings] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

sim::BoardConfig AnsweringBoard() {
    sim::BoardConfig config;
    config.modelDinWireTime = false;
    config.processingTime = kAnswerDelay;
    return config;
}

// The same board twice: in this process behind the loopback, and as the simulator program on
// a private JACK server.
class Boards {
public:
    Boards()
        : jack_({"--no-wire-time", "--processing-us",
                 std::to_string(std::chrono::microseconds(kAnswerDelay).count())},
                kJackPeriodFrames) {}

    bool start(std::string& failure) {
        return OpenPorts(loopbackLink_, "Loopback Out", "Loopback In", failure) &&
               jack_.start(failure);
    }

    MidiLink& loopback() { return loopbackLink_; }
    MidiLink& jack() { return jack_.link(); }

private:
    sim::BoardSimulator board_{AnsweringBoard()};
    LoopbackBackend backend_{board_};
    DeviceSettings settings_;
    MidiLink loopbackLink_{backend_, settings_.MidiChannel};
    JackBoardSession jack_;
};

// One parameter read; false when it failed.
bool ReadParameter(MidiLink& link, std::uint8_t number) {
    std::uint8_t value = 0;
    return GetParameter(link, number, value) == 0;
}

void ParameterRead(benchmark::State& state, Boards& boards) {
    for (auto _ : state) {
        std::vector<double> loopback;
        std::vector<double> jack;
        std::vector<double> sleep;
        bool failed = false;
        for (int i = 0; i < kParameterReadsPerRun; ++i) {
            const std::uint8_t number =
                kMainParameters[static_cast<std::size_t>(i) % kMainSettings];
            loopback.push_back(
                TimeMilliseconds([&] { failed |= !ReadParameter(boards.loopback(), number); }));
            jack.push_back(
                TimeMilliseconds([&] { failed |= !ReadParameter(boards.jack(), number); }));
            sleep.push_back(TimeMilliseconds([] { std::this_thread::sleep_for(kFloor); }));
        }
        if (failed) {
            state.SkipWithError("a parameter read failed");
            return;
        }
        state.counters["loopback/floor"] = Median(loopback) / kFloorMs;
        state.counters["jack/floor"] = Median(jack) / kFloorMs;
        state.counters["sleep/floor"] = Median(sleep) / kFloorMs;
        state.counters["jack_p90/floor"] = Quantile(jack, 0.9) / kFloorMs;
    }
}

void SettingsRead(benchmark::State& state, Boards& boards) {
    const double floorsMs = kFloorMs * static_cast<double>(kMainSettings);
    for (auto _ : state) {
        std::vector<double> loopback;
        std::vector<double> jack;
        std::vector<double> sleep;
        bool failed = false;
        for (int i = 0; i < kSettingsReadsPerRun; ++i) {
            DeviceSettings settings;
            loopback.push_back(TimeMilliseconds(
                [&] { failed |= ReadMainSettings(boards.loopback(), settings) != 0; }));
            jack.push_back(TimeMilliseconds(
                [&] { failed |= ReadMainSettings(boards.jack(), settings) != 0; }));
            sleep.push_back(TimeMilliseconds([] {
                for (std::size_t k = 0; k < kMainSettings; ++k) {
                    std::this_thread::sleep_for(kFloor);
                }
            }));
        }
        if (failed) {
            state.SkipWithError("a settings read failed");
            return;
        }
        state.counters["loopback/floors"] = Median(loopback) / floorsMs;
        state.counters["jack/floors"] = Median(jack) / floorsMs;
        state.counters["sleep/floors"] = Median(sleep) / floorsMs;
    }
}

} // namespace

} // namespace quorvane::bench

int main(int argc, char** argv) {
    using namespace quorvane::bench;
    benchmark::Initialize(&argc, argv);
    Boards boards;
    std::string failure;
    if (!boards.start(failure)) {
        std::cerr << "quorvane-bench-link: " << failure << '\n';
        return 1;
    }
    for (const auto& [name, function] :
         {std::pair{"ParameterRead", &ParameterRead}, std::pair{"SettingsRead", &SettingsRead}}) {
        benchmark::RegisterBenchmark(name, function, std::ref(boards))
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
