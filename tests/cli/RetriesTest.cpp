// Which of the tool's exchanges are made again when the board leaves a try unanswered, and
// what --retries and --verbose change, on a scripted service.
#include "ExitCodes.h"
#include "LinkFixture.h"
#include "ScriptedBackend.h"
#include "TempFolder.h"
#include "Tool.h"
#include "link/ForwardingBackend.h"

#include <algorithm>
#include <sstream>

namespace quorvane::cli {
namespace {

using testing::ScriptedBackend;
using Bytes = ScriptedBackend::Bytes;

const Bytes kIdentityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
const Bytes kFirmwareMessage{0xF0, 0x7D, 0x21, 0x01, 0xF7};

struct RetryCase {
    const char* name;
    std::vector<std::string> args;
    bool identityAnswered; // the first identity request is answered; else none is
    int status;
    std::uint8_t requestByte3; // the command byte of the request that is counted
    std::size_t requestsSent;  // copies of the first request of that command
    std::string said;          // a line --verbose prints, when expected
};

TEST(ToolRetries, OnlyReadsAndStoredValuesAreAskedAgain) {
    test::TempFolder folder;
    const std::string upgrade = folder.Path("upgrade.syx");
    test::WriteBytes(upgrade, kFirmwareMessage);
    const std::string secondTry = "            (no reply within the window: try 2 of 3)\n";
    const std::vector<RetryCase> cases{
        {"SilentBoard", {"identify"}, false, ExitNoBoard, 0x06, 3, ""},
        {"SilentBoardWithoutRetries",
         {"--retries", "0", "identify"},
         false,
         ExitNoBoard,
         0x06,
         1,
         ""},
        {"VerboseSaysSo",
         {"--verbose", "--retries", "1", "identify"},
         false,
         ExitNoBoard,
         0x06,
         2,
         "            (no reply within the window: try 2 of 2)\n"},
        {"ParameterRead", {"--verbose", "dac", "get"}, true, ExitBoard, 0x21, 3, secondTry},
        {"ParameterWrite",
         {"dac", "put", "--pitchbend", "1", "--modwheel", "2", "--velocity", "0", "--manual1", "0",
          "--manual2", "0", "--range", "2"},
         true,
         ExitBoard,
         0x22,
         3,
         ""},
        {"Bootloader", {"bootloader"}, true, ExitBoard, 0x08, 1, ""},
        {"FactoryReset", {"factory-reset"}, true, ExitBoard, 0x09, 1, ""},
        {"FirmwareBlock", {"firmware", "upload", upgrade}, true, ExitBoard, 0x01, 1, ""},
    };
    for (const RetryCase& c : cases) {
        ScriptedBackend board;
        if (c.identityAnswered) {
            board.scriptAnswer({{testing::IdentityReply("QUORVANE FW 1.41")}});
        }
        const BackendFactory makeBackend = [&board](rtmidi::MidiApiChoice) {
            return std::make_unique<ForwardingBackend>(board);
        };
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "quorvane-cli");

        EXPECT_EQ(RunTool(args, makeBackend, console), c.status) << c.name << '\n' << err.str();

        // The first request of its kind, and its copies.
        const std::vector<Bytes> sent = board.sentSysEx();
        const auto first = std::find_if(sent.begin(), sent.end(), [&c](const Bytes& message) {
            return message.size() > 3 && message[3] == c.requestByte3;
        });
        ASSERT_NE(first, sent.end()) << c.name;
        const auto counted = std::count(sent.begin(), sent.end(), *first);
        EXPECT_EQ(static_cast<std::size_t>(counted), c.requestsSent) << c.name;
        if (!c.said.empty()) {
            EXPECT_NE(err.str().find(c.said), std::string::npos) << c.name << '\n' << err.str();
        }
    }
}

// An identity request whose reply never came, or came only after its window (300 ms against
// 100), is made again, and the session goes on with the identity it read.
TEST(ToolRetries, ASecondIdentityTryOpensTheSession) {
    using namespace std::chrono_literals;
    const Bytes reply = testing::IdentityReply("QUORVANE FW 1.39");
    for (const bool late : {false, true}) {
        ScriptedBackend board;
        board.scriptAnswer(late ? std::vector<ScriptedBackend::Delivery>{{reply, 300ms}}
                                : std::vector<ScriptedBackend::Delivery>{});
        board.scriptAnswer({{reply}});
        const BackendFactory makeBackend = [&board](rtmidi::MidiApiChoice) {
            return std::make_unique<ForwardingBackend>(board);
        };
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        EXPECT_EQ(RunTool({"quorvane-cli", "identify"}, makeBackend, console), ExitOk)
            << late << err.str();
        EXPECT_EQ(out.str(), "Identity: [QUORVANE FW 1.39]\nFirmware: 1.39\n") << late;
        EXPECT_EQ(board.sentSysEx(), (std::vector<Bytes>{kIdentityRequest, kIdentityRequest}))
            << late;
    }
}

} // namespace
} // namespace quorvane::cli
