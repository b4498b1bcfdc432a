#pragma once

namespace quorvane::cli {

// The tool's exit status, one per kind of failure, so that scripts can tell them apart.
enum ExitCode : int {
    ExitOk = 0,
    ExitInternal = 1,  // an unexpected error inside the tool
    ExitUsage = 2,     // a wrong command line or MIDI API, or DAC assignments that conflict
    ExitPort = 3,      // no MIDI ports, no port or more than one port fits, or they do not open
    ExitNoBoard = 4,   // the board did not answer the identity request
    ExitBoard = 5,     // the board did not answer or acknowledge an exchange, or a send failed
    ExitFile = 6,      // a file cannot be read or written, or is not of its format
    ExitCancelled = 7, // the user did not confirm the firmware upload
};

// The table of exit statuses for the program's help.
inline constexpr const char* kExitCodeHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  unexpected error inside the tool\n"
    "  2  wrong command line or QUORVANE_MIDI_API, or two sources on one DAC\n"
    "  3  MIDI ports: none found, none or several fit the choice, or they do not open\n"
    "  4  board not found: no answer to the identity request\n"
    "  5  the board did not answer or acknowledge (values not read or written, sequence,\n"
    "     firmware upload, service command), or a live message was refused\n"
    "  6  a file cannot be read or written, or is not a valid file of its kind\n"
    "  7  the firmware upload was cancelled at its question: nothing was sent\n"
    "  130  stopped by Ctrl-C (SIGINT), 143 by SIGTERM; a backup or restore first cleans\n"
    "       up and says what was written\n";

} // namespace quorvane::cli
