/*
 * Opens regular files for reading, makes uniquely named folders and moves folders through the
 * Windows API. A FileForReading gets its handle from OpenRegular, which turns each refusal into a
 * FileReadStatus, and closes it on destruction. The folder calls report failures through the
 * thread's last error, which has to be taken before another system call can overwrite it.
 */
#include "platform/Files.h"
#include "platform/Utf8Path.h"
#include "platform/WindowsDeviceNames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <windows.h>

namespace quorvane::platform {

namespace {

namespace fs = std::filesystem;

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::error_code LastError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// Windows tells a missing file from a missing folder on the way to it; for a\b.txt the status is
// Missing whichever of the two is absent.
bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Only files on a disc are regular: devices (NUL, CON, COM1) and pipes are refused. The type is
// told from the name first, so that no device is opened, and from the handle once more.
HANDLE OpenRegular(const std::string& fileName, FileReadStatus& status) {
    const fs::path path = PathFromUtf8(fileName);
    if (IsDeviceName(path)) {
        status = FileReadStatus::NotRegular;
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
        status = IsMissing(GetLastError()) ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
        return INVALID_HANDLE_VALUE;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status = FileReadStatus::Directory;
        return INVALID_HANDLE_VALUE;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        status = FileReadStatus::NotRegular;
        return INVALID_HANDLE_VALUE;
    }
    // Sharing all three kinds of access lets the open succeed while another program has the file
    // open for writing.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        status = IsMissing(GetLastError()) ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        status = FileReadStatus::NotRegular;
        return INVALID_HANDLE_VALUE;
    }
    status = FileReadStatus::Read;
    return file;
}

bool IsEmptyFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error)) && fs::is_empty(path, error) && !error;
}

bool MoveWrittenThrough(const fs::path& from, const fs::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

FileForReading::FileForReading(const std::string& fileName, FileReadStatus& status) {
    const HANDLE file = OpenRegular(fileName, status);
    // On a refusal handle_ stays kClosed, so the destructor closes nothing.
    if (file != INVALID_HANDLE_VALUE) {
        handle_ = reinterpret_cast<std::intptr_t>(file);
    }
}

FileForReading::~FileForReading() {
    if (IsOpen()) {
        CloseHandle(AsHandle(handle_));
    }
}

std::ptrdiff_t FileForReading::Read(char* buffer, std::size_t size) {
    DWORD count = 0;
    // ReadFile takes a 32-bit count: a size of 4294967296 would be cast to 0 and look like the end
    // of the file. The cap of 1 GiB prevents that.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(AsHandle(handle_), buffer, wanted, &count, nullptr)) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
}

fs::path MakeUniqueFolder(const fs::path& parent, const fs::path& prefix, std::error_code& error) {
    static std::atomic<unsigned> serial{0};
    const auto seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = prefix;
        // The counter keeps calls in this process apart and the seed makes a clash with other
        // processes unlikely. The number wraps: seed 12999999 gives 999999 first, then 0.
        name += "-" + std::to_string((seed + serial.fetch_add(1)) % 1000000u);
        const fs::path folder = parent / name;
        // The new folder takes the security settings that its parent passes on.
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            error.clear();
            return folder;
        }
        // Only a name already taken is worth another try; another error, such as a missing parent,
        // would meet the next name too.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    error = LastError();
    return {};
}

std::error_code MoveFolder(const fs::path& from, const fs::path& to) {
    if (MoveWrittenThrough(from, to)) {
        return {};
    }
    // Kept before the folder checks, whose own system calls can change the last error. It is the
    // answer when `to` is not a folder.
    const std::error_code refused = LastError();
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(to, error))) {
        return refused;
    }
    // Unlike a POSIX rename, a move never replaces a folder, not even an empty one: an empty
    // one is removed first, and made again if the move fails after all.
    if (!IsEmptyFolder(to)) {
        return std::make_error_code(std::errc::directory_not_empty);
    }
    // The system refuses to remove a folder with content, so a file that appeared since the check
    // is not lost.
    if (!RemoveDirectoryW(to.c_str())) {
        return LastError();
    }
    if (MoveWrittenThrough(from, to)) {
        return {};
    }
    // Taken before the folder is made again, since that call can change the last error.
    const std::error_code failed = LastError();
    CreateDirectoryW(to.c_str(), nullptr);
    return failed;
}

} // namespace quorvane::platform
