#include "AtomicFile.h"
#include "platform/Utf8Path.h"
#include "platform/WindowsDeviceNames.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <windows.h>

namespace quorvane {

namespace {

namespace fs = std::filesystem;

// A symbolic link is followed, so that the file it names is replaced and the link stays.
std::optional<fs::path> ResolveTarget(const std::string& fileName) {
    fs::path target = platform::PathFromUtf8(fileName);
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) {
        return target; // a missing target is created below
    }
    target = fs::weakly_canonical(target, error);
    if (error) {
        return std::nullopt;
    }
    return target;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        const bool closed = !IsOpen() || CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Whether the target may be replaced: it is a file on a disc (no device such as NUL or COM1, no
// folder) that the process may open for writing (not read-only, say).
bool TargetMayBeWritten(const fs::path& target) {
    const Handle file(CreateFileW(target.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsOpen() && GetFileType(file.Get()) == FILE_TYPE_DISK;
}

// Creates a new file beside the target under a name no other writer uses.
HANDLE CreateSibling(const fs::path& target, fs::path& sibling) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        sibling = target;
        sibling += ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(serial.fetch_add(1));
        const HANDLE file = CreateFileW(sibling.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), wanted, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Puts the new file in the target's place. An existing target is replaced by the system's file
// replacement, which keeps its attributes and security settings; where that could not put the
// new file under the target's name (the old one may then be gone already), or where there is no
// target, the new file is moved there, with the move on the disc before it returns.
bool PutInPlace(const fs::path& sibling, const fs::path& target, bool targetExists) {
    if (targetExists) {
        if (ReplaceFileW(target.c_str(), sibling.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
            error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            return false;
        }
    }
    return MoveFileExW(sibling.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

bool WriteFileAtomically(const std::string& fileName, std::string_view bytes) {
    const std::optional<fs::path> target = ResolveTarget(fileName);
    if (!target || platform::IsDeviceName(*target)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target->c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !TargetMayBeWritten(*target))) {
        return false;
    }
    fs::path sibling;
    Handle file(CreateSibling(*target, sibling));
    if (!file.IsOpen()) {
        return false;
    }
    bool ok = WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get());
    ok = file.Close() && ok;
    ok = ok && PutInPlace(sibling, *target, exists);
    if (!ok) {
        DeleteFileW(sibling.c_str());
    }
    return ok;
}

} // namespace quorvane
