#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quorvane {

// Replaces the whole content of `fileName` with `bytes`, or creates the file, where an open of
// the file for writing would succeed: a target that is no regular file, or that the process
// may not open for writing (write-protected, say), is refused. The bytes go into a new file
// beside the target, are flushed to the disc and then renamed over the target, so the target
// holds either its old content or the new one, never a part; an existing target keeps its
// permissions, owner and group. The target is overwritten in place instead where a replace
// cannot be made although the target may be written (no file can be created in its folder, a
// folder with the sticky bit refuses the rename of another user's file, the target is mounted
// over its name), where the owner or group could not be kept, and where the target has further
// hard links that a rename would split from it; such a write reads the old content first and
// puts it back when a step fails, and is refused for a target the process may not read.
// False when anything failed; the target then holds its old content (unless, in place,
// writing it back failed too).
bool WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// The system calls through which WriteFileAtomically works, the real ones by default. A test
// puts its own in place to make any one of them fail.
class FileOperations {
public:
    virtual ~FileOperations() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t WriteAt(int fd, const void* bytes, std::size_t count, off_t offset);
    virtual int ChangeMode(int fd, mode_t mode);
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
    virtual int Truncate(int fd, off_t length);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
};

// Puts `operations` in place of the real calls on the calling thread while it lives.
class ScopedFileOperations {
public:
    explicit ScopedFileOperations(FileOperations& operations);
    ~ScopedFileOperations();
    ScopedFileOperations(const ScopedFileOperations&) = delete;
    ScopedFileOperations& operator=(const ScopedFileOperations&) = delete;

private:
    FileOperations* previous_;
};

} // namespace quorvane
