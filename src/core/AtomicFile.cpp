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

FileOperations g_realOperations;
thread_local FileOperations* g_operations = &g_realOperations;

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
        const int fd =
            g_operations->Open(siblingName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = g_operations->Write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A call that takes nothing would take nothing the next time either.
        if (written <= 0) {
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
    const int fd = g_operations->Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        g_operations->Sync(fd);
        g_operations->Close(fd);
    }
}

// Errors of creating a file that come from the folder, not from the disc: the target itself
// may still be written. On a full disc, writing in place could leave the target cut short.
bool FolderRefusesNewFiles(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Gives the new file the owner, group and permissions of the target. Only a privileged process
// may give a file away; otherwise the group alone is kept where the process belongs to it, and
// the owner becomes the process's own.
bool TakeOverAttributes(int fd, const struct stat& target) {
    if (g_operations->ChangeOwner(fd, target.st_uid, target.st_gid) != 0) {
        if (errno != EPERM) {
            return false;
        }
        if (g_operations->ChangeOwner(fd, static_cast<uid_t>(-1), target.st_gid) != 0 &&
            errno != EPERM) {
            return false;
        }
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    return g_operations->ChangeMode(fd, target.st_mode & 07777) == 0;
}

// Overwrites the target from its start, then cuts it to the new length. Writing over the old
// bytes first takes no more room on the disc than the target already has, as long as the new
// content is no longer. Closes `fd` in every case.
bool WriteInPlace(int fd, std::string_view bytes) {
    const bool ok = WriteAll(fd, bytes) &&
                    g_operations->Truncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                    g_operations->Sync(fd) == 0;
    return g_operations->Close(fd) == 0 && ok;
}

// Writes a new file beside the target and renames it over the target. `existing` describes
// the target, or is null when there is none yet.
bool ReplaceThroughSibling(const fs::path& target, int siblingFd, const std::string& siblingName,
                           const struct stat* existing, std::string_view bytes) {
    bool ok = (existing == nullptr || TakeOverAttributes(siblingFd, *existing)) &&
              WriteAll(siblingFd, bytes) && g_operations->Sync(siblingFd) == 0;
    ok = g_operations->Close(siblingFd) == 0 && ok;
    ok = ok && g_operations->Rename(siblingName.c_str(), target.c_str()) == 0;
    if (!ok) {
        g_operations->Unlink(siblingName.c_str());
        return false;
    }
    SyncDirectory(target);
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& fileName, std::string_view bytes) {
    const std::optional<fs::path> target = ResolveTarget(fileName);
    if (!target) {
        return false;
    }
    // Before any open: opening a FIFO for writing waits for a reader.
    struct stat existing {};
    const bool exists = stat(target->c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return false;
    }

    // The open for writing that the save stands for, without truncating: the process's own
    // rights decide, as they would for that open. Its descriptor serves a write in place.
    int targetFd = -1;
    if (exists) {
        targetFd =
            g_operations->Open(target->c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (targetFd < 0) {
            return false;
        }
        if (fstat(targetFd, &existing) != 0 || !S_ISREG(existing.st_mode)) {
            g_operations->Close(targetFd);
            return false;
        }
        if (existing.st_nlink > 1) {
            return WriteInPlace(targetFd, bytes);
        }
    }

    std::string siblingName;
    const int siblingFd = CreateSibling(*target, siblingName);
    const int createError = errno;
    if (siblingFd < 0) {
        if (exists && FolderRefusesNewFiles(createError)) {
            return WriteInPlace(targetFd, bytes);
        }
        if (exists) {
            g_operations->Close(targetFd);
        }
        return false;
    }
    if (exists && g_operations->Close(targetFd) != 0) {
        g_operations->Close(siblingFd);
        g_operations->Unlink(siblingName.c_str());
        return false;
    }
    return ReplaceThroughSibling(*target, siblingFd, siblingName, exists ? &existing : nullptr,
                                 bytes);
}

int FileOperations::Open(const char* path, int flags, mode_t mode) {
    return open(path, flags, mode);
}

ssize_t FileOperations::Write(int fd, const void* bytes, std::size_t count) {
    return write(fd, bytes, count);
}

int FileOperations::ChangeMode(int fd, mode_t mode) {
    return fchmod(fd, mode);
}

int FileOperations::ChangeOwner(int fd, uid_t owner, gid_t group) {
    return fchown(fd, owner, group);
}

int FileOperations::Truncate(int fd, off_t length) {
    return ftruncate(fd, length);
}

int FileOperations::Sync(int fd) {
    return fsync(fd);
}

int FileOperations::Close(int fd) {
    return close(fd);
}

int FileOperations::Rename(const char* from, const char* to) {
    return rename(from, to);
}

int FileOperations::Unlink(const char* path) {
    return unlink(path);
}

ScopedFileOperations::ScopedFileOperations(FileOperations& operations) : previous_(g_operations) {
    g_operations = &operations;
}

ScopedFileOperations::~ScopedFileOperations() {
    g_operations = previous_;
}

} // namespace quorvane
