#pragma once

#include <string>
#include <vector>

// What a command-line program needs from the system around it; one implementation per platform.
namespace quorvane::platform {

// The program's arguments as UTF-8, the program's name first. On Windows they are taken from the
// system's own (UTF-16) command line, since `argv` holds them in a code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Sets up the standard streams so that the program's bytes reach them unchanged: no "\r\n" for
// "\n", and UTF-8 text shown as such on a Windows console.
void PrepareStandardStreams();

enum class StandardStream { Input, Error };

// Whether the stream is a terminal (a console on Windows) rather than a file or a pipe.
bool IsTerminal(StandardStream stream);

// The names under which the program's terminal opens for reading and for writing, even when the
// standard streams go elsewhere: /dev/tty, or the console's CONIN$ and CONOUT$ on Windows.
struct TerminalNames {
    const char* input;
    const char* output;
};
TerminalNames Terminal();

} // namespace quorvane::platform
