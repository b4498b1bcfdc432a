#pragma once

#include "firmware/FirmwareUpload.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace quorvane::cli {

// The upload's progress on a terminal: a bar, the messages sent and the bytes per second,
// redrawn in place after every message. When the stream is no terminal only the final line is
// written, once the upload is over; without a stream nothing is.
class ProgressBar final : public UploadProgress {
public:
    using Clock = std::chrono::steady_clock;

    // `bytesSent` tells how many bytes have gone out so far; `now` is the clock.
    ProgressBar(std::ostream* stream, bool terminal, std::function<std::uint64_t()> bytesSent,
                std::function<Clock::time_point()> now = &Clock::now);

    void Begin(int maximum) override;
    void Step() override;
    void End() override;
    void RunPendingEvents() override {}

    // The line as it stands, e.g. "[#######-------]  12 messages sent, 3310 bytes/s".
    std::string Line() const;

private:
    std::ostream* stream_;
    const bool terminal_;
    std::function<std::uint64_t()> bytesSent_;
    std::function<Clock::time_point()> now_;
    int maximum_ = 0;
    int steps_ = 0;
    std::uint64_t bytesAtBegin_ = 0;
    Clock::time_point begun_{};
};

} // namespace quorvane::cli
