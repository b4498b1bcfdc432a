/*
 * Runs a program as a child process and collects its exit status and what it wrote. RunProgram
 * does the work: it spawns the child with stdout and stderr going to files in a temporary folder,
 * lends the process id to the caller's function if there is one, polls for the end and reads the
 * files back. The RunCliProgram overloads only supply the path of the built tool.
 */
#include "CliProgram.h"

#include "TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace quorvane::cli {

ProgramRun RunCliProgram(const std::vector<std::string>& args) {
    return RunProgram(QUORVANE_CLI_PATH, args);
}

ProgramRun RunCliProgram(const std::vector<std::string>& args,
                         const std::function<void(pid_t)>& whileRunning) {
    return RunProgram(QUORVANE_CLI_PATH, args, whileRunning);
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::function<void(pid_t)>& whileRunning) {
    using namespace std::chrono_literals;
    const test::TempFolder folder;
    const std::string outPath = folder.Path("out");
    const std::string errPath = folder.Path("err");

    // The pointers taken below lead into these strings, so all arguments must be in place first: a
    // later insertion could move the strings.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nobody answers: the program must not wait for a person at the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files take any amount of output without a reader, where a full pipe would block the child
    // until someone drained it.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (spawned != 0) {
        run.err = "cannot start " + argv[0];
        return run;
    }
    if (whileRunning) {
        whileRunning(pid);
    }

    int status = 0;
    const auto giveUpAt = std::chrono::steady_clock::now() + 60s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUpAt) {
            kill(pid, SIGKILL);
            // Reaps the killed child; `status` then tells of a signal, not an exit, so the run's
            // status becomes -1.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test::ReadText(outPath);
    run.err = test::ReadText(errPath);
    return run;
}

} // namespace quorvane::cli
