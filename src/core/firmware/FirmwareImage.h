#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace quorvane {

inline constexpr std::size_t kFirmwareBlockSize = 2048;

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

// Reads an upgrade file into `image`, dropping whatever it held first. 0: the image holds the
// file. 1: the file cannot be opened. 2: the first block cannot be allocated. 3: the file
// breaks a rule of the format, a later block cannot be allocated, or reading failed. After any
// failure no image is held.
int ReadFirmwareFile(FirmwareImage& image, const std::string& fileName);

// Drops every block; afterwards no image is held.
void FreeFirmwareImage(FirmwareImage& image);

} // namespace quorvane
