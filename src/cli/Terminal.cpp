#include "Terminal.h"

namespace quorvane::cli {

namespace {

constexpr const char* kTerminalDevice = "/dev/tty";

} // namespace

ControllingTerminal::ControllingTerminal() : in_(kTerminalDevice), out_(kTerminalDevice) {}

} // namespace quorvane::cli
