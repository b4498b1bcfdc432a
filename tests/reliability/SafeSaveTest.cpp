// A save that fails at any step of writing the file (opening the target, creating the new
// file, any of its writes, its flush, its close, the rename over the old one) leaves the old
// file byte for byte as it was, and nothing beside it. What a user without privileges meets
// (a write-protected target, a read-only folder, a file owned by someone else, a rename that
// is refused) and hard links take the save's other ways, shown through the same seam; a file
// size limit, a folder with the sticky bit and a bind mount are also met for real, in child
// processes.

#include <gtest/gtest.h>

#ifdef _WIN32
// The faults are put into the POSIX system calls, and the limits, folders and mounts are POSIX
// ones: Windows has none of them. Its file replacement is tested in tests/files.
TEST(SafeSave, PosixFaultsAndLimits) {
    GTEST_SKIP() << "the faults are injected into POSIX system calls, which Windows does not use";
}
#else
#include "AtomicFile.h"
#include "CaseNames.h"
#include "TempFolder.h"
#include "platform/PosixFileOperations.h"
#include "sequences/SequenceFile.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

// The real calls, with writes cut into small pieces so that a save makes several of them. The
// chosen call fails as the system would report it for a fault of the disc; a failed close
// still gives the handle back. Beside the faults, the refusals that a user without privileges
// meets, for a process that may have them (these tests may run as root, whom the kernel
// refuses none of them).
class FaultyFileOperations final : public FileOperations {
public:
    static constexpr std::size_t kLargestWrite = 16;

    std::optional<std::size_t> failingCall;
    bool targetWriteProtected = false; // an existing file cannot be opened for writing
    bool folderReadOnly = false;       // no file can be created in the folder
    bool targetUnreadable = false;     // an existing file opens for writing only
    bool ownerCannotBeGiven = false;   // a file cannot be given to another owner
    bool writesTakeNothing = false;
    int renameError = 0; // the rename fails with this error when it is not 0
    std::vector<std::string> calls;
    int writesTakingNothing = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        if (Fails("open")) {
            return Refuse(EIO);
        }
        const bool creates = (flags & O_CREAT) != 0;
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        const bool reads = (flags & O_ACCMODE) != O_WRONLY;
        if ((creates && folderReadOnly) || (writes && !creates && targetWriteProtected) ||
            (reads && !creates && targetUnreadable)) {
            return Refuse(EACCES);
        }
        return FileOperations::Open(path, flags, mode);
    }
    ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset) override {
        return Fails("read") ? Refuse(EIO) : FileOperations::ReadAt(fd, buffer, count, offset);
    }
    ssize_t WriteAt(int fd, const void* bytes, std::size_t count, off_t offset) override {
        if (Fails("write")) {
            return Refuse(ENOSPC);
        }
        if (writesTakeNothing) {
            // Gives up on a saver that would go on asking for ever.
            return ++writesTakingNothing > 100 ? Refuse(ENOSPC) : 0;
        }
        return FileOperations::WriteAt(fd, bytes, std::min(count, kLargestWrite), offset);
    }
    int ChangeMode(int fd, mode_t mode) override {
        return Fails("change mode") ? Refuse(EIO) : FileOperations::ChangeMode(fd, mode);
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        if (Fails("change owner")) {
            return Refuse(EIO);
        }
        if (ownerCannotBeGiven && owner != static_cast<uid_t>(-1)) {
            return Refuse(EPERM);
        }
        return FileOperations::ChangeOwner(fd, owner, group);
    }
    int Truncate(int fd, off_t length) override {
        return Fails("truncate") ? Refuse(EIO) : FileOperations::Truncate(fd, length);
    }
    int Sync(int fd) override { return Fails("sync") ? Refuse(EIO) : FileOperations::Sync(fd); }
    int Close(int fd) override {
        const int closed = FileOperations::Close(fd);
        return Fails("close") ? Refuse(EIO) : closed;
    }
    int Rename(const char* from, const char* to) override {
        if (Fails("rename")) {
            return Refuse(EXDEV);
        }
        return renameError != 0 ? Refuse(renameError) : FileOperations::Rename(from, to);
    }
    int Unlink(const char* path) override {
        calls.push_back("unlink");
        return FileOperations::Unlink(path);
    }

private:
    bool Fails(const char* call) {
        calls.push_back(call);
        return failingCall == calls.size() - 1;
    }
    static int Refuse(int error) {
        errno = error;
        return -1;
    }
};

struct SavedFile {
    const char* name;
    std::string oldContent;
    // Saves something else over the file; true when the save reports success.
    std::function<bool(const std::string& path)> save;
};

bool SaveSettings(const std::string& path) {
    return !SaveSettingsFile(path, {.MidiChannel = 12, .MidiDelay = 99});
}

bool SaveSequence(const std::string& path) {
    SequenceSlots slots;
    SequenceSlot& slot = slots[SlotNumber::Two];
    const std::array<std::uint8_t, 4> header{0xF0, 0x7D, 0x23, 0x26};
    std::copy(header.begin(), header.end(), slot.data.begin());
    std::fill_n(slot.data.begin() + 4, 200, std::uint8_t{0x12});
    slot.data[204] = 0xF7;
    slot.length = 205;
    return WriteSequenceFile(slots, SlotNumber::Two, path) == 0;
}

const SavedFile kSavedFiles[] = {
    {"settings",
     "; by hand\r\n[Other]\r\nKeep=1\r\n[MAIN_SETTINGS]\r\nMidiChannel=3\r\nMidiDelay=20\r\n"
     "Comment=mine\r\n",
     SaveSettings},
    {"sequence", std::string("\xF0\x7D\x23\x24\x01\x02\x03\xF7", 8), SaveSequence},
};

class SafeSave : public ::testing::TestWithParam<SavedFile> {
protected:
    // The file with its old content back, and its permissions set apart from the default.
    std::string FreshOldFile() {
        const std::string path = folder_.Path("file");
        WriteText(path, GetParam().oldContent);
        chmod(path.c_str(), 0640);
        return path;
    }

    // The names in the folder: only the file itself once a save is over.
    std::vector<std::string> FolderContent() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempFolder folder_;
};

TEST_P(SafeSave, AFailureAtAnyStepKeepsTheOldFile) {
    FaultyFileOperations recording;
    std::vector<std::string> steps;
    {
        const std::string path = FreshOldFile();
        const ScopedFileOperations scope(recording);
        ASSERT_TRUE(GetParam().save(path));
        ASSERT_NE(ReadText(path), GetParam().oldContent);
        steps = recording.calls;
    }
    const auto rename = std::find(steps.begin(), steps.end(), "rename");
    ASSERT_NE(rename, steps.end());
    ASSERT_GE(std::count(steps.begin(), rename, "write"), 3) << "the save makes several writes";

    // Every step up to the rename; what follows it only makes the rename durable.
    for (std::size_t step = 0; step <= static_cast<std::size_t>(rename - steps.begin()); ++step) {
        SCOPED_TRACE("failing call " + std::to_string(step) + ": " + steps[step]);
        const std::string path = FreshOldFile();
        FaultyFileOperations faulty;
        faulty.failingCall = step;
        {
            const ScopedFileOperations scope(faulty);
            EXPECT_FALSE(GetParam().save(path));
        }
        EXPECT_EQ(ReadText(path), GetParam().oldContent);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(FolderContent(), std::vector<std::string>{"file"});
    }
}

TEST_P(SafeSave, AWriteThatTakesNothingEndsTheSave) {
    const std::string path = FreshOldFile();
    FaultyFileOperations faulty;
    faulty.writesTakeNothing = true;
    {
        const ScopedFileOperations scope(faulty);
        EXPECT_FALSE(GetParam().save(path));
    }
    EXPECT_EQ(faulty.writesTakingNothing, 1) << "the save asked again after nothing was taken";
    EXPECT_EQ(ReadText(path), GetParam().oldContent);
    EXPECT_EQ(FolderContent(), std::vector<std::string>{"file"});
}

INSTANTIATE_TEST_SUITE_P(BothFileKinds, SafeSave, ::testing::ValuesIn(kSavedFiles),
                         testing::CaseName{});

struct TargetCase {
    const char* name;
    friend void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }
    std::string oldContent; // "<none>": there is no target yet
    mode_t mode;
    bool writeProtected;
    bool folderReadOnly;
    bool hardLinked;
    bool saved;
    bool inPlace;
    int renameError = 0; // what the rename over the target fails with, when not 0
};

constexpr const char* kShort = "short\n";
constexpr const char* kLong = "a content longer than the new one, which must not show through\n";
constexpr const char* kNew = "the new content\n";

class AtomicReplaceTest : public ::testing::TestWithParam<TargetCase> {
protected:
    std::string Target() const { return folder_.Path("file"); }
    std::string Link() const { return folder_.Path("link"); }

    std::vector<std::string> FolderContent() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder_;
};

TEST_P(AtomicReplaceTest, ReplacesWhereAnOpenForWritingWould) {
    const TargetCase& c = GetParam();
    const bool exists = c.oldContent != "<none>";
    struct stat before {};
    if (exists) {
        WriteText(Target(), c.oldContent);
        chmod(Target().c_str(), c.mode);
        if (c.hardLinked) {
            ASSERT_EQ(link(Target().c_str(), Link().c_str()), 0);
        }
        ASSERT_EQ(stat(Target().c_str(), &before), 0);
    }
    FaultyFileOperations user;
    user.targetWriteProtected = c.writeProtected;
    user.folderReadOnly = c.folderReadOnly;
    user.renameError = c.renameError;
    bool saved = false;
    {
        const ScopedFileOperations scope(user);
        saved = WriteFileAtomically(Target(), kNew);
    }

    EXPECT_EQ(saved, c.saved);
    std::vector<std::string> expectedNames;
    if (exists || c.saved) {
        expectedNames.push_back("file");
    }
    if (c.hardLinked) {
        expectedNames.push_back("link");
    }
    EXPECT_EQ(FolderContent(), expectedNames) << "a new file is left behind, or the target gone";
    if (!exists) {
        return;
    }
    EXPECT_EQ(ReadText(Target()), c.saved ? kNew : c.oldContent);
    struct stat after {};
    ASSERT_EQ(stat(Target().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace || !c.saved);
    const bool wroteInPlace = std::count(user.calls.begin(), user.calls.end(), "truncate") > 0;
    EXPECT_EQ(wroteInPlace, c.saved && c.inPlace);
    if (c.hardLinked) {
        EXPECT_EQ(ReadText(Link()), ReadText(Target()));
        EXPECT_EQ(after.st_nlink, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, AtomicReplaceTest,
    ::testing::Values(
        TargetCase{"Replaced", kShort, 0640, false, false, false, true, false},
        TargetCase{"NewFile", "<none>", 0, false, false, false, true, false},
        TargetCase{"WriteProtectedIsRefused", kShort, 0444, true, false, false, false, false},
        TargetCase{"ReadOnlyFolderWritesInPlace", kShort, 0640, false, true, false, true, true},
        TargetCase{"ReadOnlyFolderCutsLongerOldContent", kLong, 0600, false, true, false, true,
                   true},
        TargetCase{"WriteProtectedInReadOnlyFolderIsRefused", kShort, 0444, true, true, false,
                   false, false},
        TargetCase{"NewFileInReadOnlyFolderIsRefused", "<none>", 0, false, true, false, false,
                   false},
        TargetCase{"HardLinkedWritesInPlaceForBothNames", kLong, 0640, false, false, true, true,
                   true},
        TargetCase{"HardLinkedWriteProtectedIsRefused", kShort, 0444, true, false, true, false,
                   false},
        // Another user's file in a folder with the sticky bit, and a file mounted over the name.
        TargetCase{"RenameRefusedInStickyFolderWritesInPlace", kLong, 0666, false, false, false,
                   true, true, EPERM},
        TargetCase{"RenameOfMountedFileWritesInPlace", kShort, 0640, false, false, false, true,
                   true, EBUSY},
        TargetCase{"RenameFailingOtherwiseIsRefused", kShort, 0640, false, false, false, false,
                   false, EXDEV}),
    testing::CaseName{});

// A new content that takes several writes, so that a failure can come part-way.
const std::string kNewer = std::string(kNew) + "with more lines\n" + "and one more line\n";

// The ways a save comes to write in place.
struct InPlaceWay {
    const char* name;
    bool folderReadOnly;
    bool hardLinked;
    int renameError;
};

constexpr InPlaceWay kInPlaceWays[] = {{"read-only folder", true, false, 0},
                                       {"hard link", false, true, 0},
                                       {"rename refused", false, false, EPERM}};

// Each step of a write in place up to its flush that fails makes the save fail and puts the
// old content back, also when the new content was written part of the way over it.
TEST(AtomicReplace, AFailureInPlacePutsTheOldContentBack) {
    for (const InPlaceWay& way : kInPlaceWays) {
        TempFolder folder;
        const std::string target = folder.Path("file");
        const std::string link = folder.Path("link");
        WriteText(target, kLong);
        if (way.hardLinked) {
            ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
        }
        const auto configure = [&way](FaultyFileOperations& operations) {
            operations.folderReadOnly = way.folderReadOnly;
            operations.renameError = way.renameError;
        };
        std::vector<std::string> steps;
        {
            FaultyFileOperations recording;
            configure(recording);
            const ScopedFileOperations scope(recording);
            ASSERT_TRUE(WriteFileAtomically(target, kNewer));
            ASSERT_EQ(ReadText(target), kNewer);
            steps = recording.calls;
        }
        ASSERT_EQ(steps.back(), "close") << way.name;
        ASSERT_EQ(steps[steps.size() - 2], "sync") << way.name;
        ASSERT_GE(std::count(steps.begin(), steps.end(), "write"), 3) << way.name;
        // Every step up to the flush of the new content; only the close follows.
        for (std::size_t step = 0; step + 1 < steps.size(); ++step) {
            if (steps[step] == "unlink") {
                continue; // the seam does not make it fail
            }
            SCOPED_TRACE(std::string(way.name) + ", failing call " + std::to_string(step) + ": " +
                         steps[step]);
            WriteText(target, kLong);
            FaultyFileOperations faulty;
            configure(faulty);
            faulty.failingCall = step;
            {
                const ScopedFileOperations scope(faulty);
                EXPECT_FALSE(WriteFileAtomically(target, kNewer));
            }
            EXPECT_EQ(ReadText(target), kLong);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                                    std::filesystem::directory_iterator()),
                      way.hardLinked ? 2 : 1);
        }
    }
}

// A file the saver may write but not read cannot be written back after a failure in place,
// so it is not written in place at all; a replace through a new file still serves it.
TEST(AtomicReplace, AnUnreadableTargetIsNotWrittenInPlace) {
    for (const bool folderReadOnly : {true, false}) {
        SCOPED_TRACE(folderReadOnly ? "read-only folder" : "writable folder");
        TempFolder folder;
        const std::string target = folder.Path("file");
        WriteText(target, kLong);
        FaultyFileOperations user;
        user.targetUnreadable = true;
        user.folderReadOnly = folderReadOnly;
        const ScopedFileOperations scope(user);
        EXPECT_EQ(WriteFileAtomically(target, kNew), !folderReadOnly);
        EXPECT_EQ(ReadText(target), folderReadOnly ? kLong : kNew);
    }
}

struct OwnerCase {
    const char* name;
    friend void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }
    bool ownerCannotBeGiven;
    bool folderReadOnly;
    bool inPlace; // else replaced through a new file
};

class AtomicReplaceOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(AtomicReplaceOwnerTest, KeepsOwnerAndGroup) {
    const OwnerCase& c = GetParam();
    constexpr uid_t kOwner = 4242;
    constexpr gid_t kGroup = 4343;
    TempFolder folder;
    const std::string target = folder.Path("file");
    WriteText(target, kShort);
    if (chown(target.c_str(), kOwner, kGroup) != 0) {
        GTEST_SKIP() << "giving a file to another owner takes privileges this process lacks";
    }
    chmod(target.c_str(), 0664);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    FaultyFileOperations user;
    user.ownerCannotBeGiven = c.ownerCannotBeGiven;
    user.folderReadOnly = c.folderReadOnly;
    {
        const ScopedFileOperations scope(user);
        ASSERT_TRUE(WriteFileAtomically(target, kNew));
    }
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(ReadText(target), kNew);
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
    EXPECT_EQ(after.st_uid, kOwner);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
}

INSTANTIATE_TEST_SUITE_P(Owners, AtomicReplaceOwnerTest,
                         ::testing::Values(OwnerCase{"Privileged", false, false, false},
                                           // A replace would give the file to the saver.
                                           OwnerCase{"OwnerCannotBeGiven", true, false, true},
                                           OwnerCase{"ReadOnlyFolder", true, true, true}),
                         testing::CaseName{});

// Runs `body` in a child process and returns its exit status, -1 when it did not exit. The
// child ends with _exit, so that nothing of the test's own state is flushed twice.
int RunInChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// What a child reports: saved, refused, or that it could not set itself up as the case needs.
constexpr int kSaved = 0;
constexpr int kRefused = 1;
constexpr int kCannotSetUp = 77;

int Save(const std::string& target, std::string_view bytes) {
    return WriteFileAtomically(target, bytes) ? kSaved : kRefused;
}

// Under a file size limit (as `prlimit --fsize` sets it) a write beyond the limit fails with
// EFBIG part-way through the new content, for any user; the signal it would raise is ignored.
TEST(AtomicReplaceForReal, AFileSizeLimitPartWayKeepsTheOldContent) {
    constexpr rlim_t kLimit = 40;
    static_assert(std::string_view(kShort).size() < kLimit);
    ASSERT_GT(kNewer.size(), kLimit);
    for (const bool hardLinked : {true, false}) {
        SCOPED_TRACE(hardLinked ? "hard link: in place" : "replace through a new file");
        TempFolder folder;
        const std::string target = folder.Path("file");
        WriteText(target, kShort);
        if (hardLinked) {
            ASSERT_EQ(link(target.c_str(), folder.Path("link").c_str()), 0);
        }
        const int result = RunInChild([&target] {
            const rlimit limit{kLimit, kLimit};
            if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return kCannotSetUp;
            }
            return Save(target, kNewer);
        });
        ASSERT_NE(result, kCannotSetUp);
        EXPECT_EQ(result, kRefused);
        EXPECT_EQ(ReadText(target), kShort);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                                std::filesystem::directory_iterator()),
                  hardLinked ? 2 : 1);
    }
}

// Calls the real system, but reports any change of owner as done without making it: the save
// then takes the way of a replace, whose rename the kernel refuses.
class OwnerChangeSkipped final : public FileOperations {
public:
    int ChangeOwner(int, uid_t, gid_t) override { return 0; }
};

// In a folder with the sticky bit (as /tmp) a user may write another user's file that allows it,
// but neither give a new file that owner nor rename over the file: the save writes in place.
// Runs as two users other than this process's, which takes root.
TEST(AtomicReplaceForReal, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two other users takes root";
    }
    constexpr uid_t kOwner = 4242;
    constexpr uid_t kSaver = 4343;
    for (const bool ownerChangeSkipped : {false, true}) {
        SCOPED_TRACE(ownerChangeSkipped ? "the rename is refused" : "the owner cannot be given");
        TempFolder folder;
        ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
        const std::string shared = folder.Path("shared");
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string target = shared + "/file";
        WriteText(target, kLong);
        ASSERT_EQ(chown(target.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        const int result = RunInChild([&target, ownerChangeSkipped] {
            if (setgid(kSaver) != 0 || setuid(kSaver) != 0 || access(target.c_str(), W_OK) != 0) {
                return kCannotSetUp;
            }
            OwnerChangeSkipped skipped;
            FileOperations real;
            const ScopedFileOperations scope(ownerChangeSkipped ? skipped : real);
            return Save(target, kNew);
        });
        if (result == kCannotSetUp) {
            GTEST_SKIP() << "cannot act as another user on the test's folder here";
        }
        EXPECT_EQ(result, kSaved);
        EXPECT_EQ(ReadText(target), kNew);
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_gid, kOwner);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A file bind-mounted over another name cannot be renamed over (EBUSY); the save writes the
// mounted file in place. The mount lives in the child's own mount namespace and ends with it.
TEST(AtomicReplaceForReal, ABindMountedFileIsWrittenInPlace) {
    TempFolder folder;
    const std::string source = folder.Path("source");
    const std::string target = folder.Path("target");
    WriteText(source, kLong);
    WriteText(target, kShort);
    const int result = RunInChild([&source, &target] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return kCannotSetUp;
        }
        return Save(target, kNew);
    });
    if (result == kCannotSetUp) {
        GTEST_SKIP() << "this process may not mount (it needs CAP_SYS_ADMIN)";
    }
    EXPECT_EQ(result, kSaved);
    EXPECT_EQ(ReadText(source), kNew);
    EXPECT_EQ(ReadText(target), kShort) << "the file under the mount is not touched";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                            std::filesystem::directory_iterator()),
              2);
}

} // namespace
} // namespace quorvane
#endif
