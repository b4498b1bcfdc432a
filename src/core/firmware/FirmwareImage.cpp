#include "firmware/FirmwareImage.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

constexpr std::uint8_t kStartOfExclusive = 0xF0;
constexpr std::uint8_t kEndOfExclusive = 0xF7;
constexpr std::uint8_t kFirmwareDataMarker = 0x21; // the third byte of every message

// Cuts the file's bytes into messages after every F7, one block each, and checks the rules of
// the format as the bytes arrive.
class ChainBuilder {
public:
    explicit ChainBuilder(FirmwareImage& image) : image_(image) {}

    bool Take(std::uint8_t byte) {
        if (fill_ == 2 && byte != kFirmwareDataMarker) {
            return false;
        }
        if (fill_ == kFirmwareBlockSize) {
            return false;
        }
        FirmwareBlock& current = image_.blocks.back();
        current.bytes[fill_++] = byte;
        if (byte != kEndOfExclusive) {
            return true;
        }
        // The upload stops quietly at the first block that is no message, so a piece that
        // does not begin with F0 before further messages would leave them unsent.
        if (current.bytes[0] != kStartOfExclusive) {
            return false;
        }
        fill_ = 0;
        try {
            image_.blocks.emplace_back();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // At the end of the file: at least one message, and no message cut off before its F7 (the
    // upload would send it padded with zeros). Other bytes after the last F7 are never sent.
    bool Finish() const {
        const bool truncated = fill_ > 0 && image_.blocks.back().bytes[0] == kStartOfExclusive;
        return image_.blocks.size() > 1 && !truncated;
    }

private:
    FirmwareImage& image_;
    std::size_t fill_ = 0;
};

bool ReadChain(int fd, FirmwareImage& image) {
    ChainBuilder builder(image);
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return builder.Finish();
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (!builder.Take(buffer[static_cast<std::size_t>(i)])) {
                return false;
            }
        }
    }
}

} // namespace

int ReadFirmwareFile(FirmwareImage& image, const std::string& fileName) {
    FreeFirmwareImage(image);
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return 1;
    }
    try {
        image.blocks.emplace_back();
    } catch (const std::bad_alloc&) {
        close(fd);
        return 2;
    }
    const bool ok = ReadChain(fd, image);
    close(fd);
    if (!ok) {
        FreeFirmwareImage(image);
        return 3;
    }
    return 0;
}

void FreeFirmwareImage(FirmwareImage& image) {
    // Swapping with an empty chain gives all of its memory back.
    std::deque<FirmwareBlock>().swap(image.blocks);
}

} // namespace quorvane
