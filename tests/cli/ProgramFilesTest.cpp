// The quorvane-cli program with names beyond ASCII: its arguments reach it whole (on Windows from
// the UTF-16 command line), the files are found under those names, and its messages carry the
// names as UTF-8, byte for byte. The backup is made in-process on the simulated board.
#include "CliProgram.h"
#include "ExitCodes.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

namespace quorvane::cli {
namespace {

class ProgramFilesTest : public ToolTest {};

TEST_F(ProgramFilesTest, VerifiesABackupInAFolderWithANonAsciiName) {
    const std::string dir = folder.Path("Sicherung-Übung-日本");
    const ToolRun backup = Run({"backup", dir});
    ASSERT_EQ(backup.status, ExitOk) << backup.err;

    const ProgramRun verify = RunCliProgram({"backup", "verify", dir});
    EXPECT_EQ(verify.status, ExitOk) << verify.err;
    EXPECT_EQ(verify.out.rfind(dir + ": backup of [QUORVANE FW 1.41]", 0), 0U) << verify.out;
    EXPECT_NE(verify.out.find("Every file matches its SHA-256 in backup.json.\n"),
              std::string::npos)
        << verify.out;
}

TEST_F(ProgramFilesTest, NamesAMissingFolderAsItWasGiven) {
    const std::string missing = folder.Path("Übung-日本-fehlt");
    const ProgramRun verify = RunCliProgram({"backup", "verify", missing});
    EXPECT_EQ(verify.status, ExitFile);
    EXPECT_EQ(verify.err, "Cannot read " + missing + ": there is no such folder.\n");
}

} // namespace
} // namespace quorvane::cli
