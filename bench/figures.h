// figures: what one benchmark run measured, as plain records, and how a figure is shown.
#pragma once

#include <string>
#include <vector>

// One measured figure. Counts are single samples: the same binary and input give the same
// count however busy the machine is. Times have many, of which the value is the median.
struct Figure {
    std::string key;   // "startup-instructions/demo/cold": what targets and the JSON name
    std::string label; // "start-up in instructions, demo, cold"
    std::string unit;  // "M", "ms", "KiB", "frames/s", "frames", "events", "×"
    double value = 0;
    std::vector<double> samples; // in `unit`, as taken
    bool paired = false;         // samples are differences within pairs of runs
    bool detail = false;         // a breakdown no table shows, kept with the samples alone
};

using Figures = std::vector<Figure>;

// A figure of one sample, such as a count.
Figure single(std::string key, std::string label, std::string unit, double value);
// A figure of many, its value their median; `paired` where they are differences in turns.
Figure sampled(std::string key, std::string label, std::string unit, std::vector<double> samples,
               bool paired = false);

const Figure *findFigure(const Figures &figures, const std::string &key);
// The value of a figure the run must have measured.
double valueOf(const Figures &figures, const std::string &key);

std::string format(const char *pattern, double value);
// How many decimals a figure in `unit` is shown with, as a printf format.
const char *numberFormat(const std::string &unit);
// "173.7 ms (p5–p95 145.8–209.0)", "0.9 ms [90 % CI -5.8–14.0]" or "711.26 M".
std::string describe(const Figure &figure);
