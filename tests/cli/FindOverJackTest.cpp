// `find` run as a program with two simulator programs on a private JACK server: real port names,
// one service per input of the tool's, and hints that the other subcommands take.
#include "CliProgram.h"
#include "ExitCodes.h"
#include "Scene.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>

namespace quorvane::cli {
namespace {

struct ShownPair {
    std::string input;
    std::string output;
    std::string in;
    std::string out;
};

// The pairs that `find` printed, by firmware version; each one's hint must repeat its numbers.
std::map<std::string, ShownPair> ShownPairs(const std::string& text) {
    static const std::regex block(R"(Input (\d+): (.*)\nOutput (\d+): (.*)\n)"
                                  R"(Identity: \[.*\]\nFirmware: (.*)\nUse: --in \1 --out \3\n)");
    std::map<std::string, ShownPair> pairs;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), block);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        pairs[match[5]] = {match[2], match[4], match[1], match[3]};
    }
    return pairs;
}

TEST(FindOverJack, ShowsBothBoardsWithHintsThatOpenThem) {
    e2e::Scene scene; // the first board, firmware 1.41
    std::string failure;
    ASSERT_TRUE(scene.start(failure)) << failure;
    e2e::SimulatorProgram second({"--port-name", "Second Board", "--firmware", "1.39"});
    ASSERT_TRUE(second.start(failure)) << failure;

    const ProgramRun found = RunCliProgram({"find"});
    ASSERT_EQ(found.status, ExitOk) << found.out << found.err;
    const std::map<std::string, ShownPair> pairs = ShownPairs(found.out);
    ASSERT_EQ(pairs.size(), 2U) << found.out;
    const std::pair<std::string, const e2e::SimulatorProgram*> boards[] = {
        {"1.41", &scene.simulator}, {"1.39", &second}};
    for (const auto& [firmware, board] : boards) {
        ASSERT_TRUE(pairs.contains(firmware)) << found.out;
        const ShownPair& pair = pairs.at(firmware);
        EXPECT_EQ(pair.input, e2e::ListedName(board->out)) << found.out;
        EXPECT_EQ(pair.output, e2e::ListedName(board->in)) << found.out;
        const ProgramRun identified =
            RunCliProgram({"identify", "--in", pair.in, "--out", pair.out});
        EXPECT_EQ(identified.status, ExitOk) << identified.err;
        EXPECT_NE(identified.out.find("Firmware: " + firmware + "\n"), std::string::npos)
            << identified.out;
    }
}

} // namespace
} // namespace quorvane::cli
