// Reading a 1 MiB upgrade file into a firmware image, in 256-byte and in 2048-byte messages,
// with the file in the page cache. Side by side with each read, the same file is read whole
// with plain read() calls: the ratio shows what the reader adds to the file system's own cost.
#include "Statistics.h"
#include "UpgradeFile.h"
#include "firmware/FirmwareImage.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quorvane::bench {

namespace {

constexpr std::size_t kFileBytes = 1024 * 1024;

// Reads the whole file with read() into `buffer`; the number of bytes read.
std::size_t ReadWhole(const std::string& path, std::vector<char>& buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t total = 0;
    for (ssize_t got = 0; (got = read(fd, buffer.data() + total, buffer.size() - total)) > 0;) {
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

void FirmwareFileRead(benchmark::State& state) {
    const TemporaryUpgradeFile file(kFileBytes, static_cast<std::size_t>(state.range(0)));
    std::vector<char> buffer(kFileBytes);
    if (!file.written() || ReadWhole(file.path(), buffer) != kFileBytes) {
        state.SkipWithError("the upgrade file cannot be written");
        return;
    }
    double readerMs = 0.0;
    double plainMs = 0.0;
    for (auto _ : state) {
        FirmwareImage image;
        int result = 0;
        const double reader =
            TimeMilliseconds([&] { result = ReadFirmwareFile(image, file.path()); });
        const double plain = TimeMilliseconds([&] { ReadWhole(file.path(), buffer); });
        if (result != 0) {
            state.SkipWithError("the reader refused the file");
            return;
        }
        benchmark::DoNotOptimize(image.blocks.front());
        benchmark::DoNotOptimize(buffer.data());
        state.SetIterationTime(reader / 1000.0);
        readerMs += reader;
        plainMs += plain;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readerMs / iterations;
    state.counters["plain_read_ms"] = plainMs / iterations;
    state.counters["read/plain"] = readerMs / plainMs;
}

} // namespace

BENCHMARK(FirmwareFileRead)
    ->Arg(256)
    ->Arg(2048)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

} // namespace quorvane::bench

BENCHMARK_MAIN();
