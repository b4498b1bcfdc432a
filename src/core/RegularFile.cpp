#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

FileReadStatus StatusOfType(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileReadStatus::Read;
    }
    return S_ISDIR(mode) ? FileReadStatus::Directory : FileReadStatus::NotRegular;
}

// Opens the file only when it is a regular one: opening a device can act on it (a serial
// line, a tape), and opening a FIFO waits for a writer. Without a wait, the descriptor is
// checked once more, since the name may have changed hands in between. -1 and `status` when
// the file is refused.
int OpenRegular(const std::string& fileName, FileReadStatus& status) {
    struct stat info {};
    if (stat(fileName.c_str(), &info) != 0) {
        status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
        return -1;
    }
    if (status = StatusOfType(info.st_mode); status != FileReadStatus::Read) {
        return -1;
    }
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
        return -1;
    }
    status = fstat(fd, &info) == 0 ? StatusOfType(info.st_mode) : FileReadStatus::CannotOpen;
    if (status != FileReadStatus::Read) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FileReadStatus ReadRegularFile(const std::string& fileName, std::size_t limit,
                               const std::function<bool(std::string_view piece)>& take) {
    FileReadStatus status = FileReadStatus::Read;
    const int fd = OpenRegular(fileName, status);
    if (fd < 0) {
        return status;
    }
    std::array<char, 65536> buffer;
    std::size_t total = 0;
    for (;;) {
        // One byte beyond the limit tells a file that goes on from one that ends there.
        const std::size_t wanted = std::min(buffer.size(), limit + 1 - total);
        const ssize_t count = read(fd, buffer.data(), wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            status = FileReadStatus::ReadFailed;
            break;
        }
        if (count == 0) {
            break;
        }
        const std::size_t taken = std::min(static_cast<std::size_t>(count), limit - total);
        total += static_cast<std::size_t>(count);
        if (taken > 0 && !take(std::string_view(buffer.data(), taken))) {
            break;
        }
        if (total > limit) {
            status = FileReadStatus::TooLarge;
            break;
        }
    }
    close(fd);
    return status;
}

FileReadStatus CheckReadable(const std::string& fileName) {
    FileReadStatus status = FileReadStatus::Read;
    if (const int fd = OpenRegular(fileName, status); fd >= 0) {
        close(fd);
    }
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
    content.status = ReadRegularFile(fileName, limit, [&content](std::string_view piece) {
        content.bytes.append(piece);
        return true;
    });
    return content;
}

} // namespace quorvane
