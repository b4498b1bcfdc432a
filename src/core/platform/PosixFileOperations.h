#pragma once

#include <cstddef>
#include <sys/types.h>

namespace quorvane {

// The POSIX system calls through which WriteFileAtomically works, the real ones by default. A test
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
