#pragma once

#include <chrono>
#include <cstddef>

namespace quorvane {

// A byte on a DIN MIDI cable takes ten bits at 31 250 baud.
inline constexpr std::chrono::microseconds kDinByteTime{320};

constexpr std::chrono::microseconds DinWireTime(std::size_t bytes) {
    return kDinByteTime * static_cast<long long>(bytes);
}

} // namespace quorvane
