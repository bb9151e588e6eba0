// Medians and spreads of timed rounds, and a clock in microseconds, for the Wine benchmarks.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

inline double nowMicroseconds() {
    static const double perMicrosecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1e6;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / perMicrosecond;
}

// The value below which the given share of the values lie (nearest rank); 0.5 is the median.
inline double quantile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

inline double median(const std::vector<double>& values) { return quantile(values, 0.5); }
inline double lowest(const std::vector<double>& values) { return quantile(values, 0); }
inline double highest(const std::vector<double>& values) { return quantile(values, 1); }

}  // namespace bench
