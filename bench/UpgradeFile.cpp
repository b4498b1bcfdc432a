/*
 * Builds synthetic upgrade files and keeps them on disk for the lifetime of an object. The
 * constructor picks a path, has the byte builder fill the whole image in memory and writes it in
 * one go. The destructor removes the file again, so a reader must finish while the object lives.
 */
#include "UpgradeFile.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quorvane::bench {

namespace {

// Every firmware data message: F0, the manufacturer ID, the data marker, a running tag.
constexpr std::uint8_t kManufacturerId = 0x7D;
constexpr std::uint8_t kFirmwareDataMarker = 0x21;
constexpr std::size_t kHeaderLength = 4;

} // namespace

std::vector<std::uint8_t> UpgradeFileBytes(std::size_t totalBytes, std::size_t messageLength) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(totalBytes);
    std::uint8_t tag = 0;
    while (bytes.size() < totalBytes) {
        // 600 bytes in messages of 256 give lengths 256, 256 and 88; header, data and F7 together
        // fill each length exactly.
        const std::size_t length = std::min(messageLength, totalBytes - bytes.size());
        bytes.insert(bytes.end(), {0xF0, kManufacturerId, kFirmwareDataMarker, tag});
        // Seven-bit data that varies from byte to byte, like a real image.
        for (std::size_t i = kHeaderLength; i + 1 < length; ++i) {
            bytes.push_back(static_cast<std::uint8_t>((i * 37 + tag) & 0x7F));
        }
        bytes.push_back(0xF7);
        // Bytes between F0 and F7 must keep the top bit clear, so the tag returns to 0 after 127.
        tag = static_cast<std::uint8_t>((tag + 1) & 0x7F);
    }
    return bytes;
}

TemporaryUpgradeFile::TemporaryUpgradeFile(std::size_t totalBytes, std::size_t messageLength) {
    static std::atomic<int> counter{0};
    path_ =
        (std::filesystem::temp_directory_path() /
         ("quorvane-bench-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".syx"))
            .string();
    const std::vector<std::uint8_t> bytes = UpgradeFileBytes(totalBytes, messageLength);
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors that buffering would still hide.
    written_ = static_cast<bool>(file.flush());
}

TemporaryUpgradeFile::~TemporaryUpgradeFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

} // namespace quorvane::bench
