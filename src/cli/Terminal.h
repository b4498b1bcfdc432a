#pragma once

#include <fstream>

namespace quorvane::cli {

// The terminal the tool runs at, opened by its name (/dev/tty; the console on Windows): a question
// asked there and its answer reach the person even when stdout or stderr go to a file or a pipe.
class ControllingTerminal {
public:
    // Opens the terminal; IsOpen() is false when the process has none.
    ControllingTerminal();

    bool IsOpen() const { return in_.is_open() && out_.is_open(); }
    std::istream& in() { return in_; }
    std::ostream& out() { return out_; }

private:
    std::ifstream in_;
    std::ofstream out_;
};

} // namespace quorvane::cli
