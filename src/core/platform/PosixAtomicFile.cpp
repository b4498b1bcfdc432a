#include "AtomicFile.h"
#include "platform/PosixFileOperations.h"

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

// Writes `bytes` at `offset` on, piece by piece as the system takes them.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = g_operations->WriteAt(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A call that takes nothing would take nothing the next time either.
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<off_t>(written);
    }
    return true;
}

// The whole content of an open file; null when it cannot be read.
std::optional<std::string> ReadAll(int fd) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count =
            g_operations->ReadAt(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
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

// Errors of renaming over a target that the process may still write: in a folder with the
// sticky bit only the file's owner may replace it (EPERM), and a file mounted over another
// name cannot be replaced (EBUSY).
bool TargetRefusesReplacement(int error) {
    return error == EPERM || error == EBUSY;
}

// An existing target, open for writing (and for reading where the process may read it).
struct OpenTarget {
    int fd = -1;
    struct stat info {};
    bool readable = false;
};

// The open for writing that the save stands for, without truncating: the process's own rights
// decide, as they would for that open. Its descriptor serves a write in place, whose undo
// needs the old bytes, so the target is opened for reading too where that is allowed.
std::optional<OpenTarget> OpenExistingTarget(const fs::path& target) {
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    OpenTarget open;
    open.fd = g_operations->Open(target.c_str(), O_RDWR | kFlags, 0);
    open.readable = open.fd >= 0;
    if (open.fd < 0 && errno == EACCES) {
        open.fd = g_operations->Open(target.c_str(), O_WRONLY | kFlags, 0);
    }
    if (open.fd < 0) {
        return std::nullopt;
    }
    if (fstat(open.fd, &open.info) != 0 || !S_ISREG(open.info.st_mode)) {
        g_operations->Close(open.fd);
        return std::nullopt;
    }
    return open;
}

// Gives the new file the owner, group and permissions of the target. False when the owner or
// the group cannot be kept (an unprivileged process may give a file neither to another owner
// nor to a group it does not belong to), with `ownerLost` set, or when a call failed otherwise.
bool TakeOverAttributes(int fd, const struct stat& target, bool& ownerLost) {
    if (g_operations->ChangeOwner(fd, target.st_uid, target.st_gid) != 0) {
        ownerLost = errno == EPERM;
        return false;
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    return g_operations->ChangeMode(fd, target.st_mode & 07777) == 0;
}

// Overwrites the target from its start, then cuts it to the new length. Writing over the old
// bytes first takes no more room on the disc than the target already has, as long as the new
// content is no longer. The old bytes are read first and written back when any step fails (a
// file size limit or a full disc part-way), so that the target is not left half new, half old;
// a target that cannot be read is not written in place. Closes the target in every case.
bool WriteInPlace(const OpenTarget& target, std::string_view bytes) {
    const std::optional<std::string> old =
        target.readable ? ReadAll(target.fd) : std::optional<std::string>();
    if (!old) {
        g_operations->Close(target.fd);
        return false;
    }
    const auto overwrite = [&target](std::string_view content) {
        return WriteAllAt(target.fd, content, 0) &&
               g_operations->Truncate(target.fd, static_cast<off_t>(content.size())) == 0 &&
               g_operations->Sync(target.fd) == 0;
    };
    const bool ok = overwrite(bytes);
    if (!ok) {
        overwrite(*old);
    }
    // Once flushed, the new content stands whatever the close reports, as after a rename.
    g_operations->Close(target.fd);
    return ok;
}

// Writes a new file and renames it over the target: used when there is no target yet.
bool CreateThroughSibling(const fs::path& target, std::string_view bytes) {
    std::string siblingName;
    const int siblingFd = CreateSibling(target, siblingName);
    if (siblingFd < 0) {
        return false;
    }
    bool ok = WriteAllAt(siblingFd, bytes, 0) && g_operations->Sync(siblingFd) == 0;
    ok = g_operations->Close(siblingFd) == 0 && ok;
    ok = ok && g_operations->Rename(siblingName.c_str(), target.c_str()) == 0;
    if (!ok) {
        g_operations->Unlink(siblingName.c_str());
        return false;
    }
    SyncDirectory(target);
    return true;
}

// Replaces an existing target through a new file beside it where that keeps the target as it
// was apart from its content, and writes in place where a replace cannot be made or would give
// the file another owner or group.
bool ReplaceExisting(const fs::path& target, const OpenTarget& existing, std::string_view bytes) {
    // A rename would split the target from its other names.
    if (existing.info.st_nlink > 1) {
        return WriteInPlace(existing, bytes);
    }
    std::string siblingName;
    const int siblingFd = CreateSibling(target, siblingName);
    if (siblingFd < 0) {
        if (FolderRefusesNewFiles(errno)) {
            return WriteInPlace(existing, bytes);
        }
        g_operations->Close(existing.fd);
        return false;
    }
    bool ownerLost = false;
    bool ok = TakeOverAttributes(siblingFd, existing.info, ownerLost) &&
              WriteAllAt(siblingFd, bytes, 0) && g_operations->Sync(siblingFd) == 0;
    ok = g_operations->Close(siblingFd) == 0 && ok;
    bool renameRefused = false;
    if (ok && g_operations->Rename(siblingName.c_str(), target.c_str()) != 0) {
        renameRefused = TargetRefusesReplacement(errno);
        ok = false;
    }
    if (!ok) {
        g_operations->Unlink(siblingName.c_str());
        if (ownerLost || renameRefused) {
            return WriteInPlace(existing, bytes);
        }
        g_operations->Close(existing.fd);
        return false;
    }
    g_operations->Close(existing.fd);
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
    if (!exists) {
        return CreateThroughSibling(*target, bytes);
    }
    const std::optional<OpenTarget> open = OpenExistingTarget(*target);
    return open && ReplaceExisting(*target, *open, bytes);
}

int FileOperations::Open(const char* path, int flags, mode_t mode) {
    return open(path, flags, mode);
}

ssize_t FileOperations::ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
    return pread(fd, buffer, count, offset);
}

ssize_t FileOperations::WriteAt(int fd, const void* bytes, std::size_t count, off_t offset) {
    return pwrite(fd, bytes, count, offset);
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
