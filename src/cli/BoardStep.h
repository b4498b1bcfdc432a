#pragma once

#include "Console.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "Session.h"

#include <functional>
#include <optional>

namespace quorvane::cli {

// What one step on the board came to.
struct StepOutcome {
    bool done = false;
    std::optional<Message> message = std::nullopt; // what to tell the user, if anything
    int failureStatus = ExitBoard;                 // the exit status when not done
};

// Opens `session`, asking the board for its identity when `identify`, then runs `step` and
// reports its outcome: when done, its message on the output stream (unless quiet) and ExitOk;
// otherwise its message on the error stream and its failure status. When the session does not
// open, `step` does not run and the status of the failure, already printed, is returned.
int RunBoardStep(BoardSession& session, Console& console, bool identify,
                 const std::function<StepOutcome()>& step);

} // namespace quorvane::cli
