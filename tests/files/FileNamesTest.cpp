// What the file layer guarantees on every system, with what could fail where a system's own
// implementation does the work (on Windows through UTF-16 names and its file replacement): names
// beyond ASCII, in a folder named so too; bytes that a text mode would change; a save over an
// existing file; a read-only file.
#include "AtomicFile.h"
#include "MessagePrinter.h"
#include "RecordingSink.h"
#include "RegularFile.h"
#include "SequenceBytes.h"
#include "TempFolder.h"
#include "platform/Utf8Path.h"
#include "sequences/SequenceFile.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The names in the folder as the system lists them, in UTF-8.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(platform::PathFromUtf8(folder))) {
        names.push_back(platform::Utf8FromPath(entry.path().filename()));
    }
    return names;
}

TEST(FileNames, NonAsciiNamesAreSavedAndLoadedUnderThoseVeryNames) {
    TempFolder root;
    const std::string folder = root.Path("Übung-日本");
    fs::create_directory(platform::PathFromUtf8(folder));
    const std::string sequenceFile = folder + "/Sequenz-Übung-日本.syx";
    const std::string settingsFile = folder + "/Einstellungen-Ärger-日本.ini";

    SequenceSlots slots;
    slots[SlotNumber::One] = test::SlotHolding(test::Dump(0x24, 40), 45);
    ASSERT_EQ(WriteSequenceFile(slots, SlotNumber::One, sequenceFile), 0);
    const DeviceSettings settings{.MidiChannel = 7, .MidiDelay = 12};
    ASSERT_EQ(SaveSettingsFile(settingsFile, settings), std::nullopt);

    EXPECT_EQ(NamesIn(root.Path("")), std::vector<std::string>{"Übung-日本"});
    std::vector<std::string> names = NamesIn(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Einstellungen-Ärger-日本.ini", "Sequenz-Übung-日本.syx"}));

    SequenceSlots loaded;
    test::RecordingSink sink;
    EXPECT_EQ(ReadSequenceFile(loaded, SlotNumber::One, sequenceFile, sink), 0);
    EXPECT_EQ(loaded[SlotNumber::One], slots[SlotNumber::One]);
    DeviceSettings loadedSettings;
    LoadSettingsFile(settingsFile, loadedSettings);
    EXPECT_EQ(loadedSettings, settings);
}

TEST(FileNames, BytesStayExactThroughASaveOverAnExistingFile) {
    TempFolder folder;
    const std::string target = folder.Path("Übung.syx");
    test::WriteText(target, std::string(300, 'x'));
    // Line ends of either kind, a zero and Ctrl-Z, which a text mode would translate or stop at.
    const std::string bytes("a\r\nb\nc\rd\x1A"
                            "e\0f\xF0\xF7\r\n",
                            14);
    ASSERT_TRUE(WriteFileAtomically(target, bytes));

    const FileContent read = ReadRegularFile(target, 1000);
    EXPECT_EQ(read.status, FileReadStatus::Read);
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(test::ReadText(target), bytes);
    EXPECT_EQ(NamesIn(folder.Path("")), std::vector<std::string>{"Übung.syx"})
        << "the new file's temporary name is left behind";
}

TEST(FileNames, AReadOnlyFileIsRefusedAndKept) {
    TempFolder folder;
    const std::string target = folder.Path("Schreibschutz-日本.ini");
    const std::string old = "[MAIN_SETTINGS]\r\nMidiDelay=3\r\n";
    test::WriteText(target, old);
    const fs::path path = platform::PathFromUtf8(target);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (std::ofstream(path, std::ios::binary | std::ios::app).is_open()) {
        GTEST_SKIP() << "this process may write read-only files (it runs as root)";
    }

    EXPECT_FALSE(WriteFileAtomically(target, "new"));
    EXPECT_EQ(test::ReadText(target), old);
    EXPECT_EQ(NamesIn(folder.Path("")), std::vector<std::string>{"Schreibschutz-日本.ini"});
    EXPECT_EQ(SaveSettingsFile(target, DeviceSettings{}),
              (Message{"Unable to write to " + target + ".", "Quorvane", MessageIcon::Error}));
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace quorvane
