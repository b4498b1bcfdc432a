/*
 * Gives a test a folder under the system's temporary directory and moves whole files in and out as
 * bytes or text. The constructor claims the folder, Path turns a name into a full UTF-8 path
 * inside it, and the free functions take such paths. The byte versions go through the text ones,
 * so both open files in binary mode and line ends stay as written.
 */
#include "TempFolder.h"

#include "platform/Utf8Path.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quorvane::test {

using platform::PathFromUtf8;

TempFolder::TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        root_ = std::filesystem::temp_directory_path() / ("quorvane-" + std::to_string(random()));
        // False means the directory already exists, so another number is drawn; other errors throw
        // at once.
        if (std::filesystem::create_directory(root_)) {
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

std::string TempFolder::Path(std::string_view name) const {
    return platform::Utf8FromPath(root_ / PathFromUtf8(name));
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Gives the owner access again in case a test took it away, which would stop remove_all. The
    // error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(root_, error);
}

void WriteBytes(const std::string& fileName, const Bytes& bytes) {
    WriteText(fileName, std::string(bytes.begin(), bytes.end()));
}

void WriteText(const std::string& fileName, std::string_view text) {
    std::ofstream file(PathFromUtf8(fileName), std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

std::string ReadText(const std::string& fileName) {
    std::ifstream file(PathFromUtf8(fileName), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Bytes ReadBytes(const std::string& fileName) {
    const std::string text = ReadText(fileName);
    return {text.begin(), text.end()};
}

} // namespace quorvane::test
