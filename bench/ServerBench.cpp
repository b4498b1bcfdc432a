// The link's exchanges and the firmware upload over the JACK server of this process's libjack, to
// compare the servers side by side: jackd's own libjack talks to a private jackd with a period of
// 256 frames (as scripts/run.sh starts one), PipeWire's (first on the library path, as `pw-jack`
// puts it) to a private PipeWire left at its defaults, which the programs' request for short
// cycles then shortens. scripts/bench.sh runs this program with each libjack in turn.
//   ParameterRead: one parameter read over the floor of an exchange, 10 ms;
//   SettingsRead: the ten main settings over ten floors;
//   Upload: a 16 KiB upgrade file in 256-byte or 2048-byte messages through the bootloader of a
//     board that models the DIN wire time and writes its flash for 5 ms per message; the time
//     the wire and the board cannot avoid over the measured upload.
// Each benchmark starts its own server and simulator program, and the exchanges interleave with
// plain sleeps of the floor, which show how late the machine's timers wake up by themselves.
#include "BoardLink.h"
#include "JackWatcher.h"
#include "PrivatePipeWire.h"
#include "ReplyCounter.h"
#include "Statistics.h"
#include "UpgradeFile.h"
#include "firmware/FirmwareImage.h"
#include "firmware/ServiceCommands.h"
#include "link/DeviceProtocol.h"
#include "link/WireTime.h"
#include "settings/SettingsTransfer.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace quorvane::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kFloor = 10ms;
constexpr double kFloorMs = 10.0;
constexpr int kJackdPeriodFrames = 256;
constexpr int kParameterReadsPerRun = 40;
constexpr int kSettingsReadsPerRun = 5;
constexpr std::size_t kMainSettings = 10;
constexpr std::uint8_t kMainParameters[kMainSettings] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
constexpr std::size_t kImageBytes = 16 * 1024;
constexpr auto kProcessingTime = 200us;
constexpr auto kFlashWriteTime = 5ms;

// jackd's period; PipeWire keeps its own.
std::optional<int> PeriodFrames() {
    if (e2e::LibjackIsPipeWires()) {
        return std::nullopt;
    }
    return kJackdPeriodFrames;
}

std::string Microseconds(std::chrono::microseconds time) {
    return std::to_string(time.count());
}

// The simulator program answering 2 ms after a request, without wire time, and the link to it.
bool StartAnsweringBoard(std::optional<JackBoardSession>& session, benchmark::State& state) {
    session.emplace(
        std::vector<std::string>{"--no-wire-time", "--processing-us", Microseconds(2ms)},
        PeriodFrames());
    std::string failure;
    if (!session->start(failure)) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    return true;
}

void ParameterRead(benchmark::State& state) {
    std::optional<JackBoardSession> board;
    if (!StartAnsweringBoard(board, state)) {
        return;
    }
    for (auto _ : state) {
        std::vector<double> server;
        std::vector<double> sleep;
        bool failed = false;
        for (int i = 0; i < kParameterReadsPerRun; ++i) {
            const std::uint8_t number =
                kMainParameters[static_cast<std::size_t>(i) % kMainSettings];
            server.push_back(TimeMilliseconds([&] {
                std::uint8_t value = 0;
                failed |= GetParameter(board->link(), number, value) != 0;
            }));
            sleep.push_back(TimeMilliseconds([] { std::this_thread::sleep_for(kFloor); }));
        }
        if (failed) {
            state.SkipWithError("a parameter read failed");
            return;
        }
        state.counters["exchange_ms"] = Median(server);
        state.counters["exchange/floor"] = Median(server) / kFloorMs;
        state.counters["exchange_p90/floor"] = Quantile(server, 0.9) / kFloorMs;
        state.counters["sleep/floor"] = Median(sleep) / kFloorMs;
    }
}

void SettingsRead(benchmark::State& state) {
    std::optional<JackBoardSession> board;
    if (!StartAnsweringBoard(board, state)) {
        return;
    }
    const double floorsMs = kFloorMs * static_cast<double>(kMainSettings);
    for (auto _ : state) {
        std::vector<double> server;
        std::vector<double> sleep;
        bool failed = false;
        for (int i = 0; i < kSettingsReadsPerRun; ++i) {
            DeviceSettings settings;
            server.push_back(TimeMilliseconds(
                [&] { failed |= ReadMainSettings(board->link(), settings) != 0; }));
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
        state.counters["settings_ms"] = Median(server);
        state.counters["settings/floors"] = Median(server) / floorsMs;
        state.counters["sleep/floors"] = Median(sleep) / floorsMs;
    }
}

void Upload(benchmark::State& state) {
    const auto messageLength = static_cast<std::size_t>(state.range(0));
    const TemporaryUpgradeFile file(kImageBytes, messageLength);
    FirmwareImage image;
    if (!file.written() || ReadFirmwareFile(image, file.path()) != 0) {
        state.SkipWithError("the upgrade file cannot be written or read");
        return;
    }
    // Every block but the last, which holds what followed the last message, is a message.
    const std::size_t messages = static_cast<std::size_t>(image.BlockCount()) - 1;
    std::size_t messageBytes = 0;
    for (std::size_t i = 0; i < messages; ++i) {
        messageBytes += MessageLength(image.blocks[i].bytes);
    }
    for (auto _ : state) {
        JackBoardSession board({"--processing-us", Microseconds(kProcessingTime),
                                "--flash-write-us", Microseconds(kFlashWriteTime)},
                               PeriodFrames());
        std::string failure;
        if (!board.start(failure) || LaunchBootloader(board.link())) {
            state.SkipWithError(failure.empty() ? "the bootloader did not start" : failure.c_str());
            return;
        }
        ReplyCounter replies(board.link());
        const auto start = Clock::now();
        const int result = UploadFirmware(image, board.link(), replies);
        const auto upload = Clock::now() - start;
        if (result != UploadDone) {
            state.SkipWithError("the upload failed");
            return;
        }
        const auto unavoidable =
            DinWireTime(messageBytes + replies.replyBytes) +
            static_cast<long long>(messages) * (kProcessingTime + kFlashWriteTime);
        state.counters["messages"] = static_cast<double>(messages);
        state.counters["upload_s"] = Milliseconds(upload) / 1000.0;
        state.counters["unavoidable_s"] = Milliseconds(unavoidable) / 1000.0;
        state.counters["efficiency"] = Milliseconds(unavoidable) / Milliseconds(upload);
    }
}

// Another program of the desktop, a JACK client without ports that asks for PipeWire's default
// cycle of 1024 frames and, unless `locks` is false, locks the graph's cycle, as PipeWire's
// libjack has every JACK program do by default (PipeWire's own streams, a browser's say, lock
// nothing). It also tells the graph's cycle as every client sees it.
std::unique_ptr<rtmidi::JackWatcher> OpenLongCycleProgram(bool locks) {
    setenv("PIPEWIRE_LATENCY", "1024/48000", 1);
    if (!locks) {
        setenv("PIPEWIRE_PROPS", "{ node.lock-quantum = false }", 1);
    }
    auto program = rtmidi::JackWatcher::Open("Long Cycle Program");
    unsetenv("PIPEWIRE_LATENCY");
    unsetenv("PIPEWIRE_PROPS");
    return program;
}

double CycleFrames(const rtmidi::JackWatcher& watcher) {
    return static_cast<double>(watcher.period().count()) * watcher.sampleRate() / 1e6;
}

// The request for short cycles beside another program that asks for a long one: 0, a JACK
// program that locks the cycle, there first; 1, that program coming while the request stands;
// 2, a program that locks nothing coming while the request stands. The settings reads, the
// graph's cycle while they run, and its cycle once the link has been idle for longer than the
// request is held (3 s).
void BesideALongCycleProgram(benchmark::State& state) {
    const bool programFirst = state.range(0) == 0;
    const bool programLocks = state.range(0) != 2;
    JackBoardSession board({"--no-wire-time", "--processing-us", Microseconds(2ms)},
                           PeriodFrames());
    std::unique_ptr<rtmidi::JackWatcher> program;
    std::string failure;
    if (!board.startPrograms(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    if (programFirst) {
        program = OpenLongCycleProgram(programLocks);
    }
    if (!board.openLink(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    if (!programFirst) {
        program = OpenLongCycleProgram(programLocks);
    }
    if (!program) {
        state.SkipWithError("the other JACK program did not open");
        return;
    }
    for (auto _ : state) {
        std::vector<double> reads;
        std::vector<double> cycles;
        bool failed = false;
        for (int i = 0; i < kSettingsReadsPerRun; ++i) {
            DeviceSettings settings;
            reads.push_back(
                TimeMilliseconds([&] { failed |= ReadMainSettings(board.link(), settings) != 0; }));
            cycles.push_back(CycleFrames(*program));
        }
        if (failed) {
            state.SkipWithError("a settings read failed");
            return;
        }
        std::this_thread::sleep_for(4s);
        state.counters["settings_ms"] = Median(reads);
        state.counters["cycle_exchanging_frames"] = Median(cycles);
        state.counters["cycle_idle_frames"] = CycleFrames(*program);
    }
}

} // namespace

BENCHMARK(BesideALongCycleProgram)
    ->ArgName("order")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ParameterRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SettingsRead)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Upload)->Arg(256)->Arg(2048)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace quorvane::bench

BENCHMARK_MAIN();
