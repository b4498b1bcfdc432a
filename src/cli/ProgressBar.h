#pragma once

#include "firmware/FirmwareUpload.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace quorvane::cli {

// The upload's progress on a terminal: a bar, the messages sent and the bytes per second,
// redrawn in place after every message. The bar counts the messages the upload sends, so it is
// full when they have all gone out. When the stream is no terminal only the final line is
// written, once the upload is over: a log or a script reading the stream gets one line with
// the totals instead of a redraw per message. Without a stream nothing is written.
class ProgressBar final : public UploadProgress {
public:
    using Clock = std::chrono::steady_clock;

    // `messages` is how many the upload sends when nothing fails; `bytesSent` tells how many
    // bytes have gone out so far; `now` is the clock.
    ProgressBar(std::ostream* stream, bool terminal, int messages,
                std::function<std::uint64_t()> bytesSent,
                std::function<Clock::time_point()> now = &Clock::now);

    // The bar keeps its own count: the editor's window counts to the blocks plus one, two more
    // than the messages of a well-formed file.
    void Begin(int windowMaximum) override;
    void Step() override;
    void End() override;
    void RunPendingEvents() override {}

    // The line as it stands, e.g. "[#######-------]  12 messages sent, 3310 bytes/s".
    std::string Line() const;

private:
    std::ostream* stream_;
    const bool terminal_;
    const int messages_;
    std::function<std::uint64_t()> bytesSent_;
    std::function<Clock::time_point()> now_;
    int steps_ = 0;
    std::uint64_t bytesAtBegin_ = 0;
    Clock::time_point begun_{};
};

} // namespace quorvane::cli
