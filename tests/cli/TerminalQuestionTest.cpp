// The firmware upload's question, asked by the quorvane-cli program on a pseudo-terminal that is
// its controlling terminal, while stdout and stderr go to files (as with `2>log`).
#ifdef _WIN32
#include <gtest/gtest.h>

// On Windows the question goes to the console (CONIN$ and CONOUT$), and a test cannot type on a
// console of its own under Wine here.
TEST(TerminalQuestionTest, TheUploadAsksOnTheConsoleItself) {
    GTEST_SKIP() << "no console to type the answer on: the tool asks on CONIN$ and CONOUT$";
}
#else
#include "ExitCodes.h"
#include "TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvane::cli {
namespace {

using namespace std::chrono_literals;

struct TerminalRun {
    int status = -1;      // the exit status; -1 when it did not exit normally
    std::string terminal; // what appeared on the terminal, without carriage returns
    std::string err;
};

// Runs quorvane-cli with `args` on a new pseudo-terminal, with stdout and stderr going to files
// and stdin from the terminal, or from /dev/null unless `stdinIsTerminal`. Types `typed` on the
// terminal once a question has appeared there.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, bool stdinIsTerminal,
                          const std::string& typed) {
    const test::TempFolder folder;
    const std::string outPath = folder.Path("out");
    const std::string errPath = folder.Path("err");
    std::vector<std::string> argv{QUORVANE_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The child of a threaded process: only calls that are safe after fork.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!stdinIsTerminal) {
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    TerminalRun run;
    if (pid < 0) {
        run.err = "forkpty failed";
        return run;
    }
    bool answered = false;
    const auto giveUpAt = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < giveUpAt) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break; // EIO: the program and its children have closed the terminal
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\r') {
                run.terminal += buffer[i];
            }
        }
        if (!answered && run.terminal.find("[y/N] ") != std::string::npos) {
            answered = true;
            [[maybe_unused]] const ssize_t written = write(master, typed.data(), typed.size());
        }
    }
    // Without stdin from the terminal the program may close it long before it ends.
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUpAt) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = test::ReadText(errPath);
    return run;
}

std::string UpgradeFile(const test::TempFolder& folder) {
    const std::string file = folder.Path("upgrade.syx");
    test::WriteBytes(file, {0xF0, 0x7D, 0x21, 0x00, 0x01, 0x02, 0xF7});
    return file;
}

TEST(TerminalQuestionTest, TheUploadAsksOnTheTerminalItself) {
    struct Case {
        const char* name;
        bool quiet;
        bool stdinIsTerminal;
        const char* typed;
        int status;
    };
    // No port is called so: a confirmed upload ends when it looks for the board's ports.
    const std::vector<Case> cases{
        {"answered no", false, true, "n\n", ExitCancelled},
        {"answered no when quiet", true, true, "n\n", ExitCancelled},
        {"answered yes", false, true, "y\n", ExitPort},
        {"stdin no terminal: no question", false, false, "", ExitPort},
    };
    const test::TempFolder folder;
    const std::string file = UpgradeFile(folder);
    const std::string summary =
        file + ": 1 message, 7 bytes, 2 ms on the wire at DIN MIDI speed\n  1 message of 7 bytes\n";
    const std::string question = "Upload 1 message to the board? [y/N] ";
    for (const Case& c : cases) {
        std::vector<std::string> args{"--port", "no port is called so", "firmware", "upload", file};
        if (c.quiet) {
            args.insert(args.begin(), "-q");
        }
        const TerminalRun run = RunOnTerminal(args, c.stdinIsTerminal, c.typed);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.stdinIsTerminal) {
            // What the question is about, then the question, and the echo of the answer.
            EXPECT_EQ(run.terminal, summary + question + c.typed) << c.name;
            EXPECT_EQ(run.err.find(question), std::string::npos) << c.name << ": " << run.err;
        } else {
            EXPECT_EQ(run.terminal, "") << c.name;
            EXPECT_EQ(run.err.rfind(summary, 0), 0U) << c.name << ": " << run.err;
        }
    }
}

} // namespace
} // namespace quorvane::cli
#endif
