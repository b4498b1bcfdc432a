#include "firmware/FirmwareImage.h"

#include "RegularFile.h"
#include "link/SysEx.h"

#include <new>
#include <string_view>

namespace quorvane {

namespace {

constexpr std::uint8_t kFirmwareDataMarker = 0x21; // the third byte of every message

// Cuts the file's bytes into messages after every F7, one block each, and checks the rules of
// the format as the bytes arrive.
class ChainBuilder {
public:
    explicit ChainBuilder(FirmwareImage& image) : image_(image) {}

    // Takes the next bytes of the file; false as soon as they break a rule.
    bool Take(std::string_view piece) {
        // The block and its fill live in locals: a byte stored into the block might otherwise
        // alias them, and reloading them for every byte makes a large file slow.
        std::uint8_t* block = image_.blocks.back().bytes.data();
        std::size_t fill = fill_;
        for (const char c : piece) {
            const auto byte = static_cast<std::uint8_t>(c);
            if ((fill == 2 && byte != kFirmwareDataMarker) || fill == kFirmwareBlockSize) {
                return false;
            }
            block[fill++] = byte;
            if (byte == kSysExEnd) {
                if (!StartNextBlock(block[0])) {
                    return false;
                }
                block = image_.blocks.back().bytes.data();
                fill = 0;
            }
        }
        fill_ = fill;
        return true;
    }

    // At the end of the file: at least one message, and no message cut off before its F7 (the
    // upload would send it padded with zeros). Other bytes after the last F7 are never sent.
    bool Finish() const {
        const bool truncated = fill_ > 0 && image_.blocks.back().bytes[0] == kSysExStart;
        return messages_ > 0 && !truncated;
    }

private:
    // After an F7: checks the piece it ended, which began with `first`, and starts a new block.
    bool StartNextBlock(std::uint8_t first) {
        // The upload stops quietly at the first piece that does not begin with F0. Such a
        // piece after the last message (a stray F7, say) is never sent and does no harm, but
        // a message after it would be left unsent.
        if (first == kSysExStart) {
            if (strayPieceSeen_) {
                return false;
            }
            ++messages_;
        } else {
            strayPieceSeen_ = true;
        }
        if (image_.blocks.size() == kFirmwareBlockCountMax) {
            return false;
        }
        try {
            image_.blocks.emplace_back();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    FirmwareImage& image_;
    std::size_t fill_ = 0;
    std::size_t messages_ = 0;
    bool strayPieceSeen_ = false;
};

} // namespace

int ReadFirmwareFile(FirmwareImage& image, const std::string& fileName,
                     FileReadStatus* fileStatus) {
    FreeFirmwareImage(image);
    // The first block is had before the first byte is read; a file that cannot be opened is
    // reported as such even when that block could not be had.
    bool allocated = true;
    try {
        image.blocks.emplace_back();
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    ChainBuilder builder(image);
    bool formatKept = true;
    const FileReadStatus status =
        ReadRegularFile(fileName, kFirmwareFileSizeMax, [&](std::string_view piece) {
            formatKept = allocated && builder.Take(piece);
            return formatKept;
        });
    if (fileStatus != nullptr) {
        *fileStatus = status;
    }
    int result = FirmwareReadDone;
    switch (status) {
    case FileReadStatus::Read:
        result = !allocated
                     ? FirmwareReadNoMemory
                     : (formatKept && builder.Finish() ? FirmwareReadDone : FirmwareReadBadFile);
        break;
    case FileReadStatus::TooLarge:
    case FileReadStatus::ReadFailed:
        result = FirmwareReadBadFile;
        break;
    case FileReadStatus::Missing:
    case FileReadStatus::Directory:
    case FileReadStatus::NotRegular:
    case FileReadStatus::CannotOpen:
        result = FirmwareReadCannotOpen;
        break;
    }
    if (result != FirmwareReadDone) {
        FreeFirmwareImage(image);
    }
    return result;
}

void FreeFirmwareImage(FirmwareImage& image) {
    // Swapping with an empty chain gives all of its memory back.
    std::deque<FirmwareBlock>().swap(image.blocks);
}

} // namespace quorvane
