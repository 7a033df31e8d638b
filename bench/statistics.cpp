// statistics: percentiles and a bootstrap interval for the median.
#include "statistics.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const double at = fraction * double(values.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

double median(const std::vector<double> &values) {
    return percentile(values, 0.5);
}

Interval medianInterval(const std::vector<double> &values) {
    uint32_t seed = 20261222;
    std::vector<double> medians, resample(values.size());
    for (int round = 0; round < 2000; ++round) {
        for (double &value : resample) {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of a power-of-two congruential generator repeat soonest, so the lowest
            // eight are dropped before picking a sample.
            value = values[(seed >> 8) % values.size()];
        }
        medians.push_back(median(resample));
    }
    return {percentile(medians, 0.05), percentile(medians, 0.95)};
}
