/*
 * Reads a file through a platform handle in pieces of at most 65536 bytes and hands each piece to
 * a callback, within a byte limit. The overload that returns a FileContent runs on the same loop
 * with a callback that collects the pieces. A status travels by reference into the opening of the
 * file, so a refusal there is returned without a read.
 */
#include "RegularFile.h"

#include "platform/Files.h"

#include <algorithm>
#include <array>

namespace quorvane {

FileReadStatus ReadRegularFile(const std::string& fileName, std::size_t limit,
                               const std::function<bool(std::string_view piece)>& take) {
    FileReadStatus status = FileReadStatus::Read;
    platform::FileForReading file(fileName, status);
    if (!file.IsOpen()) {
        return status;
    }
    // No pass starts with `total` above `limit`, so neither subtraction below wraps.
    std::array<char, 65536> buffer;
    std::size_t total = 0;
    for (;;) {
        // One byte beyond the limit tells a file that goes on from one that ends there.
        const std::size_t wanted = std::min(buffer.size(), limit + 1 - total);
        const std::ptrdiff_t count = file.Read(buffer.data(), wanted);
        if (count < 0) {
            status = FileReadStatus::ReadFailed;
            break;
        }
        if (count == 0) {
            break;
        }
        // The extra byte is counted but not handed on. With a limit of 10 and a longer file, a
        // read of 11 bytes gives `take` 10 and makes `total` 11, which ends as TooLarge.
        const std::size_t taken = std::min(static_cast<std::size_t>(count), limit - total);
        total += static_cast<std::size_t>(count);
        // A stop by the taker leaves the status at Read, even if this piece also passed the limit.
        if (taken > 0 && !take(std::string_view(buffer.data(), taken))) {
            break;
        }
        if (total > limit) {
            status = FileReadStatus::TooLarge;
            break;
        }
    }
    return status;
}

FileReadStatus CheckReadable(const std::string& fileName) {
    FileReadStatus status = FileReadStatus::Read;
    const platform::FileForReading file(fileName, status);
    return status;
}

std::string_view ReadFailureReason(FileReadStatus status) {
    switch (status) {
    case FileReadStatus::Read:
        break;
    case FileReadStatus::TooLarge:
        return "it is too large";
    case FileReadStatus::Missing:
        return "there is no such file";
    case FileReadStatus::Directory:
        return "it is a directory";
    case FileReadStatus::NotRegular:
        return "it is not a regular file";
    case FileReadStatus::CannotOpen:
        return "it cannot be opened";
    case FileReadStatus::ReadFailed:
        return "reading it failed";
    }
    return {};
}

FileContent ReadRegularFile(const std::string& fileName, std::size_t limit) {
    FileContent content;
    // The callback never stops the reading, so after TooLarge or ReadFailed `bytes` still holds
    // what came before.
    content.status = ReadRegularFile(fileName, limit, [&content](std::string_view piece) {
        content.bytes.append(piece);
        return true;
    });
    return content;
}

} // namespace quorvane
