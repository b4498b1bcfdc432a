// Firmware upload efficiency: a 64 KiB upgrade file in 256-byte and in 2048-byte messages,
// sent to a board that models the DIN wire time both ways and spends 5 ms writing its flash per
// message. Efficiency is the time the wire and the board cannot avoid (every message's and every
// reply's wire time, plus the board's processing and flash time) over the measured upload.
// Each run measures the editor's upload and, side by side, a generic SysEx sender that pauses a
// fixed 150 ms after each message has left.
#include "BoardLink.h"
#include "BoardSimulator.h"
#include "LoopbackBackend.h"
#include "ReplyCounter.h"
#include "Statistics.h"
#include "UpgradeFile.h"
#include "firmware/FirmwareUpload.h"
#include "link/WireTime.h"

#include <benchmark/benchmark.h>
#include <thread>

namespace quorvane::bench {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kImageBytes = 64 * 1024;
constexpr auto kFlashWriteTime = 5ms;
constexpr auto kGenericSenderPause = 150ms;
constexpr std::uint8_t kSysExStart = 0xF0;

// The board in its bootloader behind the loopback, and the link to it.
class Bootloader {
public:
    Bootloader() : board_(Config()) {}

    // Opens the link while the board still answers the identity request, then puts the board
    // into its bootloader.
    bool open(std::string& failure) {
        if (!OpenPorts(link_, "Loopback Out", "Loopback In", failure)) {
            return false;
        }
        board_.enterBootloader();
        return true;
    }
    // Forgets the firmware stored so far.
    void restart() { board_.enterBootloader(); }

    MidiLink& link() { return link_; }
    const sim::BoardSimulator& board() const { return board_; }
    // The time the board cannot avoid for what it stored: the wire time of every message and of
    // `replyBytes` of replies, and its processing and flash time per message.
    Clock::duration unavoidable(std::size_t replyBytes) const {
        std::size_t bytes = replyBytes;
        const auto stored = board_.firmwareMessages();
        for (const auto& message : stored) {
            bytes += message.size();
        }
        const sim::BoardConfig config = Config();
        return DinWireTime(bytes) + static_cast<long long>(stored.size()) *
                                        (config.processingTime + config.flashWriteTime);
    }

private:
    static sim::BoardConfig Config() {
        sim::BoardConfig config;
        config.modelDinWireTime = true;
        config.flashWriteTime = kFlashWriteTime;
        return config;
    }

    sim::BoardSimulator board_;
    LoopbackBackend backend_{board_};
    DeviceSettings settings_;
    MidiLink link_{backend_, settings_.MidiChannel};
};

// A generic SysEx sender: each message, once it has left, is followed by a fixed pause.
// Replies are not waited for.
void SendWithFixedPauses(const FirmwareImage& image, MidiLink& link) {
    for (const FirmwareBlock& block : image.blocks) {
        if (block.bytes[0] != kSysExStart) {
            return;
        }
        link.SendSysExAndWait(std::span(block.bytes).first(MessageLength(block.bytes)), 0ms);
        std::this_thread::sleep_for(kGenericSenderPause);
    }
}

void Upload(benchmark::State& state) {
    const auto messageLength = static_cast<std::size_t>(state.range(0));
    const TemporaryUpgradeFile file(kImageBytes, messageLength);
    FirmwareImage image;
    Bootloader bootloader;
    std::string failure;
    if (!file.written() || ReadFirmwareFile(image, file.path()) != 0) {
        state.SkipWithError("the upgrade file cannot be written or read");
        return;
    }
    if (!bootloader.open(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::size_t messages = static_cast<std::size_t>(image.BlockCount()) - 1;
    for (auto _ : state) {
        bootloader.restart();
        ReplyCounter replies(bootloader.link());
        const auto uploadStart = Clock::now();
        const int result = UploadFirmware(image, bootloader.link(), replies);
        const auto upload = Clock::now() - uploadStart;
        const auto uploadUnavoidable = bootloader.unavoidable(replies.replyBytes);
        if (result != UploadDone || bootloader.board().firmwareMessages().size() != messages) {
            state.SkipWithError("the upload did not store every message");
            return;
        }

        bootloader.restart();
        const auto pausedStart = Clock::now();
        SendWithFixedPauses(image, bootloader.link());
        const auto paused = Clock::now() - pausedStart;
        bootloader.board().waitIdle();
        if (bootloader.board().firmwareMessages().size() != messages) {
            state.SkipWithError("the generic sender did not store every message");
            return;
        }
        // The board's replies to the generic sender are as long as those to the upload.
        const auto pausedUnavoidable = bootloader.unavoidable(replies.replyBytes);

        state.counters["messages"] = static_cast<double>(messages);
        state.counters["upload_s"] = Milliseconds(upload) / 1000.0;
        state.counters["unavoidable_s"] = Milliseconds(uploadUnavoidable) / 1000.0;
        state.counters["efficiency"] = Milliseconds(uploadUnavoidable) / Milliseconds(upload);
        state.counters["fixed150_s"] = Milliseconds(paused) / 1000.0;
        state.counters["fixed150_efficiency"] =
            Milliseconds(pausedUnavoidable) / Milliseconds(paused);
    }
}

} // namespace

BENCHMARK(Upload)
    ->Arg(256)
    ->Arg(2048)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->ReportAggregatesOnly(true);

} // namespace quorvane::bench

BENCHMARK_MAIN();
