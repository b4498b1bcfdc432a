/*
 * Runs one action on the board within an opened session and turns its outcome into an exit status;
 * a failed step without a message still returns its failure status.
 */
#include "BoardStep.h"

namespace quorvane::cli {

int RunBoardStep(BoardSession& session, Console& console, bool identify,
                 const std::function<StepOutcome()>& step) {
    if (const int status = session.Open(identify); status != ExitOk) {
        return status;
    }
    const StepOutcome outcome = step();
    if (!outcome.done) {
        if (outcome.message) {
            PrintFailure(console, *outcome.message);
        }
        return outcome.failureStatus;
    }
    if (outcome.message) {
        PrintSuccess(console, *outcome.message);
    }
    return ExitOk;
}

} // namespace quorvane::cli
