#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

namespace fs = std::filesystem;

// A symbolic link is followed, so that the file it names is replaced and the link stays.
std::optional<fs::path> ResolveTarget(const std::string& fileName) {
    fs::path target = fileName;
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

// Creates a new file beside the target under a name no other writer uses.
int CreateSibling(const fs::path& target, std::string& siblingName) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        siblingName = target.string() + ".tmp" + std::to_string(getpid()) + "-" +
                      std::to_string(serial.fetch_add(1));
        const int fd = open(siblingName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. The content is already in place, so a failure here does
// not change the outcome.
void SyncDirectory(const fs::path& target) {
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

bool WriteFileAtomically(const std::string& fileName, std::string_view bytes) {
    const std::optional<fs::path> target = ResolveTarget(fileName);
    if (!target) {
        return false;
    }
    struct stat existing {};
    const bool exists = stat(target->c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return false;
    }

    std::string siblingName;
    const int fd = CreateSibling(*target, siblingName);
    if (fd < 0) {
        return false;
    }
    bool ok = (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, bytes) &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(siblingName.c_str(), target->c_str()) == 0;
    if (!ok) {
        unlink(siblingName.c_str());
        return false;
    }
    SyncDirectory(*target);
    return true;
}

} // namespace quorvane
