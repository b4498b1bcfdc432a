#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

// How reading a file that the user named went. Anything but a regular file is refused before
// a byte is read: a FIFO or a terminal would block the reader, and a device might never end.
enum class FileReadStatus {
    Read,       // the whole file has been read, or the taker stopped the reading
    TooLarge,   // the file holds more than the limit; its first `limit` bytes have been read
    Missing,    // there is no file of that name
    Directory,  // the name is a directory's
    NotRegular, // a FIFO, a device or a socket
    CannotOpen, // the file exists but cannot be opened for reading
    ReadFailed, // a read failed part-way
};

// Reads a regular file, but never more than `limit` bytes of it, and hands the bytes to `take`
// piece by piece in file order. The reading stops early when `take` returns false.
FileReadStatus ReadRegularFile(const std::string& fileName, std::size_t limit,
                               const std::function<bool(std::string_view piece)>& take);

// Whether the file can be read, without reading it: `Read` when it is a regular file that opens
// for reading, else why not.
FileReadStatus CheckReadable(const std::string& fileName);

// Why a file could not be read, for the user: "it is a directory", for one. Empty for `Read`.
std::string_view ReadFailureReason(FileReadStatus status);

struct FileContent {
    FileReadStatus status = FileReadStatus::Missing;
    std::string bytes; // what has been read
};

// Reads a small regular file whole, or its first `limit` bytes.
FileContent ReadRegularFile(const std::string& fileName, std::size_t limit);

} // namespace quorvane
