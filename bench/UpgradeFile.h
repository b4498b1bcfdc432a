#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::bench {

// The bytes of an upgrade file of `totalBytes`, cut into firmware data messages of
// `messageLength` bytes each (F0 and F7 included); the last message takes what is left, and
// `totalBytes` must leave it at least five bytes.
std::vector<std::uint8_t> UpgradeFileBytes(std::size_t totalBytes, std::size_t messageLength);

// An upgrade file written to the system's temporary folder, removed again with the object.
class TemporaryUpgradeFile {
public:
    TemporaryUpgradeFile(std::size_t totalBytes, std::size_t messageLength);
    ~TemporaryUpgradeFile();
    TemporaryUpgradeFile(const TemporaryUpgradeFile&) = delete;
    TemporaryUpgradeFile& operator=(const TemporaryUpgradeFile&) = delete;

    const std::string& path() const { return path_; }
    // False when the file could not be written.
    bool written() const { return written_; }

private:
    std::string path_;
    bool written_ = false;
};

} // namespace quorvane::bench
