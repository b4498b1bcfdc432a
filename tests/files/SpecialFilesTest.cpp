// Names that lead to no regular file: a folder, a FIFO, an endless device, a file whose reading
// fails. Every reader refuses them before reading a byte, or stops at the failing read, without
// waiting; the writers refuse them and leave them as they were.
#include "CaseNames.h"
#include "MessagePrinter.h"
#include "RecordingSink.h"
#include "SequenceBytes.h"
#include "TempFolder.h"
#include "firmware/FirmwareImage.h"
#include "sequences/SequenceFile.h"
#include "settings/SettingsFile.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvane {
namespace {

using test::TempFolder;

struct SpecialFile {
    const char* name;
    friend void PrintTo(const SpecialFile& c, std::ostream* out) { *out << c.name; }
    std::function<std::string(const TempFolder&)> make; // its path
    const char* reason;                                 // why it cannot be read
    int firmwareResult;
    bool written; // the writers are tried on it (never on a process's own memory)
};

class SpecialFileTest : public ::testing::TestWithParam<SpecialFile> {};

TEST_P(SpecialFileTest, ReadersAndWritersRefuseIt) {
    const SpecialFile& c = GetParam();
    TempFolder folder;
    const std::string path = c.make(folder);
    namespace fs = std::filesystem;
    const fs::file_type type = fs::symlink_status(path).type();

    DeviceSettings settings{.MidiDelay = 99};
    const SettingsFileReport report = LoadSettingsFileWithReport(path, settings);
    EXPECT_EQ(report.refusal, "Cannot read " + path + ": " + c.reason + ".");
    EXPECT_EQ(settings, DeviceSettings{}) << "the editor's load gives the defaults";

    SequenceSlots slots;
    slots[SlotNumber::One] = test::SlotHolding(test::Dump(0x24, 3), 8);
    const SequenceSlots before = slots;
    test::RecordingSink sink;
    EXPECT_EQ(ReadSequenceFile(slots, SlotNumber::One, path, sink), 1);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(slots[SlotNumber::One], before[SlotNumber::One]);

    FirmwareImage image;
    image.blocks.resize(2);
    EXPECT_EQ(ReadFirmwareFile(image, path), c.firmwareResult);
    EXPECT_FALSE(image.IsHeld());

    if (c.written) {
        EXPECT_EQ(SaveSettingsFile(path, settings),
                  (Message{"Unable to write to " + path + ".", "Quorvane", MessageIcon::Error}));
        EXPECT_EQ(WriteSequenceFile(slots, SlotNumber::One, path), 1);
    }
    EXPECT_EQ(fs::symlink_status(path).type(), type);
}

std::string Directory(const TempFolder& folder) {
    const std::string path = folder.Path("folder.ini");
    std::filesystem::create_directory(path);
    return path;
}

#ifdef _WIN32
// Windows has no FIFOs among its files, and no /dev or /proc: its devices have names of their own.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Values(SpecialFile{"Missing",
                                  [](const TempFolder& f) { return f.Path("absent.ini"); },
                                  "there is no such file", 1, false},
                      SpecialFile{"Directory", Directory, "it is a directory", 1, true},
                      SpecialFile{"NullDevice",
                                  [](const TempFolder&) { return std::string("NUL"); },
                                  "it is not a regular file", 1, true}),
    testing::CaseName{});

TEST(SpecialFileKinds, PosixSpecialFiles) {
    GTEST_SKIP() << "a FIFO, /dev/zero and /proc/self/mem are POSIX files; on Windows the "
                    "NUL device stands for them";
}
#else
std::string Fifo(const TempFolder& folder) {
    const std::string path = folder.Path("fifo.ini");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Values(
        SpecialFile{"Missing", [](const TempFolder& f) { return f.Path("absent.ini"); },
                    "there is no such file", 1, false},
        SpecialFile{"Directory", Directory, "it is a directory", 1, true},
        SpecialFile{"FifoWithoutWriter", Fifo, "it is not a regular file", 1, true},
        SpecialFile{"EndlessDevice", [](const TempFolder&) { return std::string("/dev/zero"); },
                    "it is not a regular file", 1, true},
        // The kernel refuses to read this file's first page.
        SpecialFile{"ReadFails", [](const TempFolder&) { return std::string("/proc/self/mem"); },
                    "reading it failed", 3, false}),
    testing::CaseName{});
#endif

} // namespace
} // namespace quorvane
