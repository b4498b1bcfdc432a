/*
 * Prints messages on the console's streams and flushes each one, so that it shows before the
 * program goes on.
 */
#include "Console.h"

#include <string>

namespace quorvane::cli {

namespace {

void PrintText(std::ostream& stream, const std::string& text) {
    std::string lines = text;
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos;
         at = lines.find("\r\n", at)) {
        // Only the CR goes: "a\r\nb" becomes "a\nb", and the next search resumes at the LF, which
        // cannot match again.
        lines.erase(at, 1);
    }
    stream << lines << '\n' << std::flush;
}

} // namespace

std::ostream& QuestionStream(Console& console) {
    return console.questions != nullptr ? *console.questions : console.err;
}

void PrintFailure(Console& console, const Message& message) {
    PrintText(console.err, message.text);
}

void PrintSuccess(Console& console, const Message& message) {
    if (!console.quiet) {
        PrintText(console.out, message.text);
    }
}

} // namespace quorvane::cli
