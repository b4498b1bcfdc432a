/*
 * Draws the upload's progress from a step count, a byte counter and a clock, the last two passed
 * in as functions. Begin records the starting values, Step counts and redraws on a terminal, and
 * End writes the closing line; all three use Line for the text.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <sstream>

namespace quorvane::cli {

namespace {

constexpr int kBarWidth = 30;

} // namespace

ProgressBar::ProgressBar(std::ostream* stream, bool terminal, int messages,
                         std::function<std::uint64_t()> bytesSent,
                         std::function<Clock::time_point()> now)
    : stream_(stream), terminal_(terminal && stream != nullptr), messages_(messages),
      bytesSent_(std::move(bytesSent)), now_(std::move(now)) {}

void ProgressBar::Begin(int /*windowMaximum*/) {
    steps_ = 0;
    // Line subtracts this, so bytes sent before Begin do not raise the rate.
    bytesAtBegin_ = bytesSent_();
    begun_ = now_();
    if (terminal_) {
        *stream_ << '\r' << Line() << std::flush;
    }
}

void ProgressBar::Step() {
    ++steps_;
    if (terminal_) {
        *stream_ << '\r' << Line() << std::flush;
    }
}

void ProgressBar::End() {
    if (stream_ == nullptr) {
        return;
    }
    if (terminal_) {
        *stream_ << '\r';
    }
    *stream_ << Line() << '\n' << std::flush;
}

// The division rounds down: 7 of 40 messages fill 5 of the 30 cells. Extra steps cannot overfill
// the bar.
std::string ProgressBar::Line() const {
    // With no message to send there is nothing left to do.
    const int filled =
        messages_ <= 0 ? kBarWidth : std::min(kBarWidth, steps_ * kBarWidth / messages_);
    std::ostringstream line;
    line << '[' << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), '-') << "]  " << steps_
         << (steps_ == 1 ? " message sent" : " messages sent");
    const double seconds = std::chrono::duration<double>(now_() - begun_).count();
    // No rate is shown until the clock has moved, which avoids dividing by zero.
    if (seconds > 0) {
        const auto bytes = static_cast<double>(bytesSent_() - bytesAtBegin_);
        line << ", " << static_cast<std::uint64_t>(bytes / seconds) << " bytes/s";
    }
    return line.str();
}

} // namespace quorvane::cli
