#pragma once

#include "RegularFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace quorvane {

inline constexpr std::size_t kFirmwareBlockSize = 2048;

// Every message takes a whole block however short it is, so both the file and the chain have
// a limit: no file above a few megabytes is read, and no chain grows beyond the blocks of a
// file of that size in messages of 256 bytes (32 MiB).
inline constexpr std::size_t kFirmwareFileSizeMax = 4 * 1024 * 1024;
inline constexpr std::size_t kFirmwareBlockCountMax = kFirmwareFileSizeMax / 256;

// One message of an upgrade file, from its first byte up to and including its F7; every byte
// behind it is zero.
struct FirmwareBlock {
    std::array<std::uint8_t, kFirmwareBlockSize> bytes{};
};

// An upgrade file as a chain of blocks, one per message, in file order. The last block holds
// what followed the file's last F7 (normally nothing: an all-zero block). No blocks means no
// image is held.
struct FirmwareImage {
    std::deque<FirmwareBlock> blocks; // a deque grows without moving the blocks already read

    bool IsHeld() const { return !blocks.empty(); }
    std::int32_t BlockCount() const { return static_cast<std::int32_t>(blocks.size()); }
};

enum FirmwareReadResult : int {
    FirmwareReadDone = 0,       // the image holds the file
    FirmwareReadCannotOpen = 1, // the file cannot be opened, or is no regular file (a folder,
                                // a FIFO, a device)
    FirmwareReadNoMemory = 2,   // the first block cannot be allocated
    FirmwareReadBadFile = 3,    // the file breaks a rule of the format, is larger than
                                // kFirmwareFileSizeMax, needs more than kFirmwareBlockCountMax
                                // blocks, a later block cannot be allocated, or reading failed
};

// Reads an upgrade file into `image`, dropping whatever it held first. After any failure no
// image is held. `fileStatus`, when given, receives how the reading of the file went (`Read`
// for a file read whole, whatever its content), so that a caller can tell why.
int ReadFirmwareFile(FirmwareImage& image, const std::string& fileName,
                     FileReadStatus* fileStatus = nullptr);

// Drops every block; afterwards no image is held.
void FreeFirmwareImage(FirmwareImage& image);

} // namespace quorvane
