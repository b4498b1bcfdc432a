#pragma once

#include "Console.h"
#include "Session.h"

#include <string>
#include <vector>

namespace quorvane::cli {

// Runs the command-line tool on `args` (args[0] is the program's name) with the MIDI service
// that `makeBackend` opens, which it calls only for subcommands that need ports. Returns the
// exit status (ExitCode).
int RunTool(const std::vector<std::string>& args, const BackendFactory& makeBackend,
            Console& console);

} // namespace quorvane::cli
