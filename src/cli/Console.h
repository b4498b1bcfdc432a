#pragma once

#include "Messages.h"

#include <istream>
#include <ostream>

namespace quorvane::cli {

// Where the tool writes: results and success messages on `out`, errors, the traffic log and the
// progress bar on `err`, questions on `questions`. Answers to questions are read from `in`.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false; // the progress bar redraws itself in place only on a terminal
    bool quiet = false;         // nothing but errors: no success messages, no progress bar
    std::istream* in = nullptr;
    bool inIsTerminal = false; // questions are asked only when a person can answer them
    // Where a question and what it is about are shown: the terminal that `in` reads, so that
    // they reach the person even when `err` goes to a file; `err` when null.
    std::ostream* questions = nullptr;
};

// The stream that questions go to.
std::ostream& QuestionStream(Console& console);

// Prints a message's text as one or more lines (its CR LF line breaks become plain ones):
// a failure on the error stream, anything else on the output stream unless quiet.
void PrintFailure(Console& console, const Message& message);
void PrintSuccess(Console& console, const Message& message);

} // namespace quorvane::cli
