// backup and restore run as programs against the simulator program on a private JACK server:
// the whole board out to a folder and back, as a script would do it.
#include "CliProgram.h"
#include "ExitCodes.h"
#include "Scene.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <string>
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

} // namespace
} // namespace quorvane::cli
