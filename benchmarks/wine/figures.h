// Medians and spreads of timed rounds, and a clock in microseconds, for the Wine benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "performance_clock.h"

namespace bench {

// The clock canpanel's receive monitor uses.
inline double nowMicroseconds() {
    static PerformanceClock clock;
    return static_cast<double>(clock.microseconds());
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
