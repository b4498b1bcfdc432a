// backup and restore run as programs against the simulator program on a private JACK server:
// the whole board out to a folder and back, as a script would do it.
#include "CliProgram.h"
#include "ExitCodes.h"
#include "Scene.h"
#include "TempFolder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::cli {
namespace {

// Runs a program that only reads the board, to check what it holds; says why it failed.
ProgramRun ReadBoard(const std::vector<std::string>& args) {
    ProgramRun run = RunCliProgram(args);
    EXPECT_EQ(run.status, ExitOk) << run.err;
    return run;
}

// What `settings get` and `dac get` show of the board.
std::string BoardState() {
    return ReadBoard({"-q", "settings", "get"}).out + ReadBoard({"-q", "dac", "get"}).out;
}

TEST(BackupOverJack, BackupChangeTheBoardRestore) {
    e2e::Scene scene;
    std::string failure;
    ASSERT_TRUE(scene.start(failure)) << failure;
    test::TempFolder folder;
    const std::string before = BoardState();
    const std::string dir = folder.Path("backup");
    const ProgramRun backup = RunCliProgram({"backup", dir});
    ASSERT_EQ(backup.status, ExitOk) << backup.err;

    const std::string changed = folder.Path("changed.ini");
    test::WriteText(changed, "[MAIN_SETTINGS]\r\nMidiChannel=7\r\nMidiDelay=99\r\n");
    const std::string sequence = folder.Path("other.syx");
    test::WriteBytes(sequence, {0xF0, 0x7D, 0x23, 0x24, 0x11, 0xF7});
    EXPECT_EQ(RunCliProgram({"settings", "put", changed}).status, ExitOk);
    EXPECT_EQ(RunCliProgram({"dac", "put", "--pitchbend", "0", "--modwheel", "1", "--velocity", "2",
                             "--manual1", "3", "--manual2", "4", "--range", "5"})
                  .status,
              ExitOk);
    EXPECT_EQ(RunCliProgram({"sequence", "put", "1", sequence}).status, ExitOk);
    ASSERT_NE(BoardState(), before);

    const ProgramRun restore = RunCliProgram({"restore", dir});
    EXPECT_EQ(restore.status, ExitOk) << restore.out << restore.err;
    EXPECT_EQ(BoardState(), before);
    const std::string readBack = folder.Path("readback.syx");
    ReadBoard({"sequence", "get", "1", readBack});
    EXPECT_EQ(test::ReadBytes(readBack), test::ReadBytes(dir + "/sequence1.syx"));
}

// Whether a name in `folder` starts with `prefix`.
bool HoldsNameStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Ctrl-C and SIGTERM sent to the program in the middle of its exchanges with a slow board (each
// reply held back 60 ms, so that a backup takes more than a second and a restore more than two).
TEST(BackupOverJack, ASignalStopsBackupAndRestoreInOrder) {
    using namespace std::chrono_literals;
    e2e::Scene scene({"--late-ms", "60"});
    std::string failure;
    ASSERT_TRUE(scene.start(failure)) << failure;
    test::TempFolder folder;
    const std::string dir = folder.Path("backup");

    // The staged folder appears before the session opens; the signal comes while the board is
    // read.
    const ProgramRun stopped = RunCliProgram({"backup", dir}, [&folder](pid_t pid) {
        const auto giveUpAt = std::chrono::steady_clock::now() + 20s;
        while (!HoldsNameStartingWith(folder.Root(), ".backup.partial-") &&
               std::chrono::steady_clock::now() < giveUpAt) {
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(300ms);
        kill(pid, SIGINT);
    });
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_EQ(stopped.err,
              "Backup interrupted: nothing was saved, and " + dir + " is as it was.\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));

    const ProgramRun backup = RunCliProgram({"-q", "backup", dir});
    ASSERT_EQ(backup.status, ExitOk) << backup.err;
    const ProgramRun restore = RunCliProgram({"restore", dir}, [](pid_t pid) {
        std::this_thread::sleep_for(1s);
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(restore.status, 143) << restore.err;
    EXPECT_EQ(restore.err.rfind("Restore interrupted", 0), 0u) << restore.err;
    EXPECT_NE(restore.err.find("Not "), std::string::npos) << restore.err;
}

} // namespace
} // namespace quorvane::cli
