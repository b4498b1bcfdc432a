#pragma once

#include "RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

// The file calls that differ between POSIX systems and Windows; one implementation for each.
namespace quorvane::platform {

// A regular file open for reading. Anything else is refused before it is opened: opening a
// device can act on it (a serial line, a tape), and opening a FIFO waits for a writer.
class FileForReading {
public:
    // Opens the file named `fileName` (UTF-8); `status` says why not when IsOpen() is false.
    FileForReading(const std::string& fileName, FileReadStatus& status);
    ~FileForReading();
    FileForReading(const FileForReading&) = delete;
    FileForReading& operator=(const FileForReading&) = delete;

    bool IsOpen() const { return handle_ != kClosed; }
    // Reads up to `size` bytes: how many, 0 at the end, -1 when the read failed.
    std::ptrdiff_t Read(char* buffer, std::size_t size);

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

// Creates a new, empty folder in `parent` named `prefix` and a few characters that make the name
// unique, as readable as a folder that the user creates there; empty, with the reason in `error`,
// when none could be made.
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent,
                                       const std::filesystem::path& prefix, std::error_code& error);

// Moves the folder `from` to `to` on the same disc: a missing `to` or an empty folder there is
// replaced; a folder with content is not (the error is then std::errc::directory_not_empty).
// The move is on the disc when this returns.
std::error_code MoveFolder(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace quorvane::platform
