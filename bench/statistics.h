// statistics: percentiles of a figure's samples, and an interval for their median.
#pragma once

#include <vector>

double percentile(std::vector<double> values, double fraction);
double median(const std::vector<double> &values);

struct Interval {
    double low, high;
};

// A 90 % bootstrap interval for the median, from a fixed seed so that the same samples
// always give the same interval.
Interval medianInterval(const std::vector<double> &values);
