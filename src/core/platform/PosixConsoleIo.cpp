/*
 * Gives the POSIX side of the console calls: arguments pass through byte for byte, and both
 * terminal names are the controlling terminal, /dev/tty.
 */
#include "platform/ConsoleIo.h"

#include <unistd.h>

namespace quorvane::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void PrepareStandardStreams() {}

bool IsTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::Input ? STDIN_FILENO : STDERR_FILENO) == 1;
}

TerminalNames Terminal() {
    return {"/dev/tty", "/dev/tty"};
}

} // namespace quorvane::platform
