#pragma once

#include "Console.h"

#include <string>

namespace quorvane::cli {

// Asks `question` (followed by " [y/N] ") on the console's question stream and reads one line
// from its input. True only for "y" or "yes", in any case and with blanks around it; anything
// else, and the end of the input, is a no.
bool Confirmed(Console& console, const std::string& question);

} // namespace quorvane::cli
