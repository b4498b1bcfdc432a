#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvane::cli {

// One finished run of the built quorvane-cli program.
struct ProgramRun {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs the program at `path` with `args` in the test's environment (its JACK server), with
// stdin from /dev/null, and waits for it to end; a run that has not ended after a minute is
// killed and reported with status -1. `whileRunning`, when given, is called with the program's
// process id once it has started (to send it a signal, say); the wait for its end begins when it
// returns.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::function<void(pid_t)>& whileRunning = {});

// RunProgram for quorvane-cli.
ProgramRun RunCliProgram(const std::vector<std::string>& args);

// RunProgram for quorvane-cli, with `whileRunning`.
ProgramRun RunCliProgram(const std::vector<std::string>& args,
                         const std::function<void(pid_t)>& whileRunning);

} // namespace quorvane::cli
