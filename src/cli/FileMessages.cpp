#include "FileMessages.h"

#include "RegularFile.h"
#include "platform/Utf8Path.h"

#include <filesystem>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

// Why the named file cannot be read; nullopt for a regular file that opens for reading.
std::optional<std::string> Unreadable(const std::string& file) {
    const FileReadStatus status = CheckReadable(file);
    if (status == FileReadStatus::Read) {
        return std::nullopt;
    }
    return std::string(ReadFailureReason(status));
}

// Why nothing can be written under the name, where that can be told without trying.
std::optional<std::string> Unwritable(const std::string& file) {
    std::error_code error;
    const fs::path target = platform::PathFromUtf8(file);
    if (fs::is_directory(target, error)) {
        return "it is a directory";
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) {
        return "there is no such folder";
    }
    return std::nullopt;
}

} // namespace

std::string ReadFailure(const std::string& file, const std::optional<Message>& complaint,
                        FileReadStatus fileStatus) {
    // A file longer than the reader takes is the reader's to judge.
    if (fileStatus != FileReadStatus::Read && fileStatus != FileReadStatus::TooLarge) {
        return "Cannot read " + file + ": " + std::string(ReadFailureReason(fileStatus)) + ".";
    }
    if (const auto reason = Unreadable(file)) {
        return "Cannot read " + file + ": " + *reason + ".";
    }
    if (complaint) {
        return file + ": " + complaint->text;
    }
    return "Cannot read " + file + ".";
}

std::string WriteFailure(const std::string& file) {
    if (const auto reason = Unwritable(file)) {
        return "Unable to write to " + file + ": " + *reason + ".";
    }
    return "Unable to write to " + file + ".";
}

} // namespace quorvane::cli
