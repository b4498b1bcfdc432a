// A save that fails at any step of writing the file (creating the new file, any of its writes,
// its flush, its close, the rename over the old one) leaves the old file byte for byte as it
// was, and nothing beside it.

#include "AtomicFile.h"
#include "TempFolder.h"
#include "sequences/SequenceFile.h"
#include "settings/SettingsFile.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace quorvane {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

// The real calls, with writes cut into small pieces so that a save makes several of them. The
// chosen call fails as the system would report it; a failed close still gives the handle back.
class FaultyFileOperations final : public FileOperations {
public:
    static constexpr std::size_t kLargestWrite = 16;

    std::optional<std::size_t> failingCall;
    bool writesTakeNothing = false;
    std::vector<std::string> calls;
    int writesTakingNothing = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        return Fails("open") ? Refuse(EACCES) : FileOperations::Open(path, flags, mode);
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
        return Fails("change mode") ? Refuse(EPERM) : FileOperations::ChangeMode(fd, mode);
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
    DeviceSettings settings;
    settings.MidiChannel = 12;
    settings.MidiDelay = 99;
    return !SaveSettingsFile(path, settings);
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

class SafeSave : public testing::TestWithParam<SavedFile> {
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

INSTANTIATE_TEST_SUITE_P(BothFileKinds, SafeSave, testing::ValuesIn(kSavedFiles),
                         [](const testing::TestParamInfo<SavedFile>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quorvane
