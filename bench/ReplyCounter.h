#pragma once

#include "firmware/FirmwareUpload.h"
#include "link/MidiLink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane::bench {

// Up to and including the first F7 of `bytes`; all of them when there is none.
inline std::size_t MessageLength(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t kSysExEnd = 0xF7;
    const auto end = std::find(bytes.begin(), bytes.end(), kSysExEnd);
    return end == bytes.end() ? bytes.size() : static_cast<std::size_t>(end - bytes.begin()) + 1;
}

// Counts the bytes of every reply the upload received, read from the link after each message.
class ReplyCounter final : public UploadProgress {
public:
    explicit ReplyCounter(const MidiLink& link) : link_(link) {}

    void Begin(int) override {}
    void Step() override { replyBytes += MessageLength(link_.ReplyBuffer()); }
    void End() override {}
    void RunPendingEvents() override {}

    std::size_t replyBytes = 0;

private:
    const MidiLink& link_;
};

} // namespace quorvane::bench
