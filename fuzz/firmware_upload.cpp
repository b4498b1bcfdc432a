// The firmware file reader, then the upload walk over what it accepted against a link whose
// bootloader acknowledges at once.
//
// Input: one byte that names the message whose reply goes unacknowledged (0: none), then the
// file's bytes. Properties: the reader accepts exactly the files whose pieces (cut after each
// F7) hold at most 2048 bytes and carry 21 in their third byte, with at least one message (a
// piece that begins with F0), no message after a piece that does not begin with F0, no message
// cut off at the end, and no more than the limits of size and blocks; it then holds one block
// per piece plus the rest; the upload sends the messages unchanged and in order, stops after the
// unacknowledged one with result 7, and otherwise ends with 0; the progress is begun, stepped
// once per message and ended once.

#include "AnsweringBackend.h"
#include "FuzzSupport.h"
#include "firmware/FirmwareUpload.h"
#include "settings/DeviceSettings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>

namespace quorvane::fuzz {
namespace {

constexpr std::uint8_t kEnd = 0xF7;

class CountingProgress final : public UploadProgress {
public:
    void Begin(int maximum) override {
        ++begun;
        this->maximum = maximum;
    }
    void Step() override { ++steps; }
    void End() override { ++ended; }
    void RunPendingEvents() override { ++pumped; }

    int begun = 0;
    int maximum = 0;
    int steps = 0;
    int ended = 0;
    int pumped = 0;
};

// The file cut after every F7; the last piece is what follows the last F7.
std::vector<Bytes> Pieces(const Bytes& file) {
    std::vector<Bytes> pieces(1);
    for (const std::uint8_t byte : file) {
        pieces.back().push_back(byte);
        if (byte == kEnd) {
            pieces.emplace_back();
        }
    }
    return pieces;
}

// Compared against zeros with memcmp rather than byte by byte in instrumented code: the check
// runs over every block's 2 KB and would otherwise take most of each run.
bool ZeroFilled(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint8_t, kFirmwareBlockSize> kZeros{};
    return std::memcmp(bytes.data(), kZeros.data(), bytes.size()) == 0;
}

bool IsMessage(const Bytes& piece) {
    return !piece.empty() && piece[0] == 0xF0;
}

// The messages before the first piece that is none: what the upload sends.
std::size_t LeadingMessages(const std::vector<Bytes>& pieces) {
    return static_cast<std::size_t>(std::find_if_not(pieces.begin(), pieces.end(), IsMessage) -
                                    pieces.begin());
}

bool Acceptable(const Bytes& file, const std::vector<Bytes>& pieces) {
    if (file.size() > kFirmwareFileSizeMax || pieces.size() > kFirmwareBlockCountMax) {
        return false;
    }
    for (const Bytes& piece : pieces) {
        if (piece.size() > kFirmwareBlockSize || (piece.size() >= 3 && piece[2] != 0x21)) {
            return false;
        }
    }
    // Every message comes before the first piece that is none, and that piece is not the
    // last one unless it is no message either.
    const std::size_t messages = LeadingMessages(pieces);
    const bool messageAfterwards = std::any_of(
        pieces.begin() + static_cast<std::ptrdiff_t>(messages), pieces.end(), IsMessage);
    return messages > 0 && messages < pieces.size() && !messageAfterwards;
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    using namespace quorvane::fuzz;
    FuzzedDataProvider input(data, size);
    const std::size_t refused = input.ConsumeIntegral<std::uint8_t>();
    const Bytes file = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::string path = ScratchPath("upgrade.syx");
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));

    FirmwareImage image;
    const int read = ReadFirmwareFile(image, path);
    const std::vector<Bytes> pieces = Pieces(file);
    if (!Acceptable(file, pieces)) {
        FUZZ_CHECK(read == 3);
        FUZZ_CHECK(!image.IsHeld());
        return 0;
    }
    FUZZ_CHECK(read == 0);
    FUZZ_CHECK(image.blocks.size() == pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& bytes = image.blocks[i].bytes;
        FUZZ_CHECK(std::equal(pieces[i].begin(), pieces[i].end(), bytes.begin()));
        FUZZ_CHECK(ZeroFilled(std::span(bytes).subspan(pieces[i].size())));
    }

    std::size_t answered = 0;
    AnsweringBackend backend([&](std::span<const std::uint8_t>) {
        ++answered;
        const std::uint8_t mark = answered == refused ? 0x4E : 0x41;
        return std::vector<Bytes>{{0xF0, 0x00, 0x21, 0x00, mark, 0xF7}};
    });
    const DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel, NoWaits());
    FUZZ_CHECK(OpenFirstPorts(link));
    CountingProgress progress;
    const int uploaded = UploadFirmware(image, link, progress);

    const std::size_t messages = LeadingMessages(pieces);
    const bool stopsEarly = refused >= 1 && refused <= messages;
    const std::size_t expectedSent = stopsEarly ? refused : messages;
    FUZZ_CHECK(uploaded == (stopsEarly ? UploadNotAcknowledged : UploadDone));
    FUZZ_CHECK(backend.sent().size() == expectedSent);
    for (std::size_t i = 0; i < expectedSent; ++i) {
        FUZZ_CHECK(backend.sent()[i] == pieces[i]);
    }
    FUZZ_CHECK(progress.begun == 1 && progress.ended == 1);
    FUZZ_CHECK(progress.maximum == image.BlockCount() + 1);
    FUZZ_CHECK(progress.steps == static_cast<int>(expectedSent));
    FUZZ_CHECK(progress.pumped == progress.steps + 1);
    return 0;
}
