// The programs' --version: each prints its name and the project's version, the one that a
// backup's manifest records.
#include "ProgramVersion.h"

#include "CliProgram.h"

#include <gtest/gtest.h>

namespace quorvane::cli {
namespace {

TEST(ProgramVersionTest, EachProgramPrintsTheProjectsVersion) {
    const std::vector<std::pair<std::string, std::string>> programs{
        {QUORVANE_CLI_PATH, "quorvane-cli"},
#ifdef QUORVANE_BOARD_SIM_PATH // not built for Windows
        {QUORVANE_BOARD_SIM_PATH, "quorvane-board-sim"},
#endif
    };
    for (const auto& [path, name] : programs) {
        const ProgramRun run = RunProgram(path, {"--version"});
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, name + " " + kProgramVersion + "\n");
        EXPECT_EQ(run.err, "") << name;
    }
}

} // namespace
} // namespace quorvane::cli
