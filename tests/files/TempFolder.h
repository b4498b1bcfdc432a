#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::test {

using Bytes = std::vector<std::uint8_t>;

// A folder of its own for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The UTF-8 name of `name` (UTF-8) in the folder.
    std::string Path(std::string_view name) const;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

void WriteBytes(const std::string& fileName, const Bytes& bytes);
void WriteText(const std::string& fileName, std::string_view text);
Bytes ReadBytes(const std::string& fileName);
std::string ReadText(const std::string& fileName);

} // namespace quorvane::test
