// A save that fails at any step of writing the file (opening the target, creating the new
// file, any of its writes, its flush, its close, the rename over the old one) leaves the old
// file byte for byte as it was, and nothing beside it. What a user without privileges meets
// (a write-protected target, a read-only folder, a file owned by someone else) and hard links
// take the save's other ways, shown through the same seam.

#include "AtomicFile.h"
#include "CaseNames.h"
#include "TempFolder.h"
#include "sequences/SequenceFile.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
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
    bool ownerCannotBeGiven = false;   // a file cannot be given to another owner
    bool writesTakeNothing = false;
    std::vector<std::string> calls;
    int writesTakingNothing = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        if (Fails("open")) {
            return Refuse(EIO);
        }
        const bool creates = (flags & O_CREAT) != 0;
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        if ((creates && folderReadOnly) || (writes && !creates && targetWriteProtected)) {
            return Refuse(EACCES);
        }
        return FileOperations::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* bytes, std::size_t count) override {
        if (Fails("write")) {
            return Refuse(ENOSPC);
        }
        if (writesTakeNothing) {
            // Gives up on a saver that would go on asking for ever.
            return ++writesTakingNothing > 100 ? Refuse(ENOSPC) : 0;
        }
        return FileOperations::Write(fd, bytes, std::min(count, kLargestWrite));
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
        return Fails("rename") ? Refuse(EXDEV) : FileOperations::Rename(from, to);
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
                   false}),
    testing::CaseName{});

// Each step of a write in place that fails makes the save fail.
TEST(AtomicReplace, AFailureInPlaceIsReported) {
    for (const bool folderReadOnly : {true, false}) {
        TempFolder folder;
        const std::string target = folder.Path("file");
        WriteText(target, kLong);
        if (!folderReadOnly) {
            ASSERT_EQ(link(target.c_str(), folder.Path("link").c_str()), 0);
        }
        std::size_t steps = 0;
        {
            FaultyFileOperations recording;
            recording.folderReadOnly = folderReadOnly;
            const ScopedFileOperations scope(recording);
            ASSERT_TRUE(WriteFileAtomically(target, kNew));
            ASSERT_EQ(ReadText(target), kNew);
            steps = recording.calls.size();
        }
        for (std::size_t step = 0; step < steps; ++step) {
            SCOPED_TRACE((folderReadOnly ? "read-only folder, " : "hard link, ") +
                         std::string("failing call ") + std::to_string(step));
            WriteText(target, kLong);
            FaultyFileOperations faulty;
            faulty.folderReadOnly = folderReadOnly;
            faulty.failingCall = step;
            const ScopedFileOperations scope(faulty);
            EXPECT_FALSE(WriteFileAtomically(target, kNew));
        }
    }
}

struct OwnerCase {
    const char* name;
    friend void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }
    bool ownerCannotBeGiven;
    bool folderReadOnly;
    bool ownerKept; // else the saver's own
};

class AtomicReplaceOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(AtomicReplaceOwnerTest, KeepsOwnerAndGroupWhereItMay) {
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
    EXPECT_EQ(after.st_uid, c.ownerKept ? kOwner : geteuid());
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
}

INSTANTIATE_TEST_SUITE_P(Owners, AtomicReplaceOwnerTest,
                         ::testing::Values(OwnerCase{"Privileged", false, false, true},
                                           // The group alone is kept, and the save goes on.
                                           OwnerCase{"OwnerCannotBeGiven", true, false, false},
                                           // Writing in place keeps the file, its owner included.
                                           OwnerCase{"InPlace", true, true, true}),
                         testing::CaseName{});

} // namespace
} // namespace quorvane
