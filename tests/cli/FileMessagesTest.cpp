// What the tool says about a file that cannot be read, is not of its kind or cannot be
// written: every message names the file, and a directory is called one.
#include "ExitCodes.h"
#include "ToolFixture.h"

#include <filesystem>

namespace quorvane::cli {
namespace {

using test::WriteBytes;

// `error` is all that the tool may print to stderr, without the line break that ends it.
struct FileCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    bool reachesTheBoard; // a file is written only after the board has been read
};

TEST_F(ToolTest, FileMessagesNameTheFile) {
    // The directory is named like a sequence file, so that only a look at the file system can tell
    // what it is.
    const std::string directory = folder.Path("folder.syx");
    std::filesystem::create_directory(directory);
    const std::string empty = folder.Path("empty.syx");
    WriteBytes(empty, {});
    const std::string unterminated = folder.Path("unterminated.syx");
    // The message starts properly with 0xF0 but lacks the closing 0xF7, so it passes the check
    // that stops the empty file and fails at its end instead.
    WriteBytes(unterminated, {0xF0, 0x7D, 0x23, 0x24, 0x01});
    const std::string noFolder = folder.Path("no-such-folder/out.syx");
    // On Linux /proc/self/mem can be opened, but reading from its start fails because nothing is
    // mapped there. That gives a read error without a faulty disk.
    const std::vector<FileCase> cases{
        {"SequenceFromDirectory",
         {"sequence", "put", "2", directory},
         "Cannot read " + directory + ": it is a directory.",
         false},
        {"SequenceFromEmptyFile",
         {"sequence", "put", "2", empty},
         empty + ": File does not start with 0xF0.",
         false},
        {"SequenceFromUnreadableFile",
         {"sequence", "put", "1", "/proc/self/mem"},
         "Cannot read /proc/self/mem: reading it failed.",
         false},
        {"SequenceCutShort",
         {"sequence", "put", "1", unterminated},
         unterminated + ": Unexpected end of file.",
         false},
        {"FirmwareFromDirectory",
         {"firmware", "upload", directory},
         "Cannot read " + directory + ": it is a directory.",
         false},
        {"SequenceIntoDirectory",
         {"sequence", "get", "2", directory},
         "Unable to write to " + directory + ": it is a directory.",
         true},
        {"SequenceIntoMissingFolder",
         {"sequence", "get", "2", noFolder},
         "Unable to write to " + noFolder + ": there is no such folder.",
         true},
        {"SettingsIntoDirectory",
         {"settings", "get", "--ini", directory},
         "Unable to write to " + directory + ": it is a directory.",
         true},
    };
    // Sequence 2 is the one the `sequence get` cases ask for; with it on the board, the fetch has
    // something to return and the run gets as far as writing.
    board.setSequence(2, {0xF0, 0x7D, 0x23, 0x25, 0x10, 0xF7});
    for (const FileCase& c : cases) {
        // Without this, messages from an earlier case would count as this run's reaching the
        // board.
        board.clearReceived();
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, ExitFile) << c.name;
        EXPECT_EQ(run.err, c.error + "\n") << c.name;
        EXPECT_EQ(!Received().empty(), c.reachesTheBoard) << c.name;
    }
    // The three cases that write to the directory must fail without putting a file in its place.
    EXPECT_TRUE(std::filesystem::is_directory(directory)) << "a save replaced the directory";
}

} // namespace
} // namespace quorvane::cli
