#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quorvane::bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// How long `work` takes, in milliseconds.
template <typename Work> double TimeMilliseconds(Work&& work) {
    const auto start = Clock::now();
    work();
    return Milliseconds(Clock::now() - start);
}

// The value below which `fraction` of the sample lies, interpolated between the two nearest
// ranks (so the 0.5 quantile of an even sample is the mean of its middle two). 0 when empty.
inline double Quantile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double position = fraction * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double weight = position - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * weight;
}

inline double Median(std::vector<double> values) {
    return Quantile(std::move(values), 0.5);
}

} // namespace quorvane::bench
