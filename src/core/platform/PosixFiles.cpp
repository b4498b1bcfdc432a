#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane::platform {

namespace {

namespace fs = std::filesystem;

FileReadStatus StatusOfType(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileReadStatus::Read;
    }
    return S_ISDIR(mode) ? FileReadStatus::Directory : FileReadStatus::NotRegular;
}

// Without a wait, the descriptor is checked once more after the open, since the name may have
// changed hands in between. -1 and `status` when the file is refused.
int OpenRegular(const std::string& fileName, FileReadStatus& status) {
    struct stat info {};
    if (stat(fileName.c_str(), &info) != 0) {
        status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
        return -1;
    }
    if (status = StatusOfType(info.st_mode); status != FileReadStatus::Read) {
        return -1;
    }
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::CannotOpen;
        return -1;
    }
    status = fstat(fd, &info) == 0 ? StatusOfType(info.st_mode) : FileReadStatus::CannotOpen;
    if (status != FileReadStatus::Read) {
        close(fd);
        return -1;
    }
    return fd;
}

// The mode that mkdir(0777) gives a folder: mkdtemp makes its folder 0700 whatever the umask,
// and the backup's folder should be as readable as the files in it. The umask can only be read by
// setting it, so it is put back at once; the tool creates no file at the same time.
mode_t UmaskedFolderMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

// Syncs the folder that holds `path`, so that a rename into it is on the disc.
void SyncParentFolder(const fs::path& path) {
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

FileForReading::FileForReading(const std::string& fileName, FileReadStatus& status)
    : handle_(OpenRegular(fileName, status)) {}

FileForReading::~FileForReading() {
    if (IsOpen()) {
        close(static_cast<int>(handle_));
    }
}

std::ptrdiff_t FileForReading::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = read(static_cast<int>(handle_), buffer, size);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

fs::path MakeUniqueFolder(const fs::path& parent, const fs::path& prefix, std::error_code& error) {
    std::string pattern = (parent / prefix).string();
    pattern += "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    if (chmod(name.data(), UmaskedFolderMode()) != 0) {
        error = std::error_code(errno, std::generic_category());
        rmdir(name.data());
        return {};
    }
    return fs::path(name.data());
}

std::error_code MoveFolder(const fs::path& from, const fs::path& to) {
    // rename() replaces a missing target or an empty folder in one step, and refuses a folder
    // with content however late it appeared.
    if (rename(from.c_str(), to.c_str()) != 0) {
        return std::make_error_code(errno == EEXIST ? std::errc::directory_not_empty
                                                    : static_cast<std::errc>(errno));
    }
    SyncParentFolder(to);
    return {};
}

} // namespace quorvane::platform
