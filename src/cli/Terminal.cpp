/*
 * Opens separate input and output streams on the names from platform::Terminal(); a failed open
 * does not throw.
 */
#include "Terminal.h"

#include "platform/ConsoleIo.h"

namespace quorvane::cli {

ControllingTerminal::ControllingTerminal()
    : in_(platform::Terminal().input), out_(platform::Terminal().output) {}

} // namespace quorvane::cli
