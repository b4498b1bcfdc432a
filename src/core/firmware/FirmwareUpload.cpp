#include "firmware/FirmwareUpload.h"

#include "link/DeviceProtocol.h"
#include "link/SysEx.h"

#include <algorithm>

namespace quorvane {

namespace {

// The bootloader acknowledges at byte 4, one place earlier than the board's other replies.
constexpr std::size_t kBootloaderAcknowledgementIndex = 4;

// Hides the progress on every way out of the upload.
class ProgressScope {
public:
    ProgressScope(UploadProgress& progress, int maximum) : progress_(progress) {
        progress_.Begin(maximum);
        progress_.RunPendingEvents();
    }
    ~ProgressScope() { progress_.End(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    UploadProgress& progress_;
};

// The loader answers a message with its first four bytes, its verdict ('A' when acknowledged)
// and F7. A six-byte message whose fifth byte is that verdict is answered by an exact copy of
// itself, which is then no sign of an echo.
RequestEcho EchoOf(std::span<const std::uint8_t> message) {
    const bool mayBeItsOwnAnswer = message.size() == 6 && message[3] < 0x80;
    return mayBeItsOwnAnswer ? RequestEcho::MayBeTheReply : RequestEcho::NeverTheReply;
}

} // namespace

std::size_t UploadMessageLength(const FirmwareBlock& block) {
    const auto end = std::find(block.bytes.begin(), block.bytes.end(), kSysExEnd);
    return end == block.bytes.end() ? kFirmwareBlockSize
                                    : static_cast<std::size_t>(end - block.bytes.begin()) + 1;
}

int UploadMessageCount(const FirmwareImage& image) {
    const auto firstNoMessage =
        std::find_if(image.blocks.begin(), image.blocks.end(),
                     [](const FirmwareBlock& block) { return block.bytes[0] != kSysExStart; });
    return static_cast<int>(firstNoMessage - image.blocks.begin());
}

int UploadFirmware(const FirmwareImage& image, MidiLink& link, UploadProgress& progress) {
    if (!image.IsHeld()) {
        return UploadNoImage;
    }
    const auto messages = static_cast<std::size_t>(UploadMessageCount(image));
    // A message that arrived cut off would be flashed as it came: nothing goes out then.
    for (std::size_t i = 0; i < messages; ++i) {
        if (UploadMessageLength(image.blocks[i]) > link.LongestWholeMessage()) {
            return UploadMessagesCut;
        }
    }
    const ProgressScope scope(progress, image.BlockCount() + 1);
    for (std::size_t i = 0; i < messages; ++i) {
        const FirmwareBlock& block = image.blocks[i];
        const bool hasNext = i + 1 < image.blocks.size();
        const auto message = std::span(block.bytes).first(UploadMessageLength(block));
        if (link.SysExTransaction(message, 0, EchoOf(message)) != 0) {
            return UploadExchangeFailed;
        }
        progress.Step();
        progress.RunPendingEvents();
        if (link.ReplyBuffer()[kBootloaderAcknowledgementIndex] != kAcknowledged && hasNext) {
            return UploadNotAcknowledged;
        }
    }
    return UploadDone;
}

} // namespace quorvane
