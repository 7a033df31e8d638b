// figures: the run's measured figures, and each one as the report shows it.
#include "figures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "statistics.h"

// Leaves `samples` empty and both flags false, so describe shows the value with no spread.
Figure single(std::string key, std::string label, std::string unit, double value) {
    Figure figure;
    figure.key = std::move(key);
    figure.label = std::move(label);
    figure.unit = std::move(unit);
    figure.value = value;
    return figure;
}

Figure sampled(std::string key, std::string label, std::string unit, std::vector<double> samples,
               bool paired) {
    // The median has to be taken here, before the next statement moves `samples` into the figure
    // and leaves the parameter without them.
    Figure figure = single(std::move(key), std::move(label), std::move(unit), median(samples));
    figure.samples = std::move(samples);
    figure.paired = paired;
    return figure;
}

// Linear search: with duplicate keys the first wins. The pointer is into the vector, so it dangles
// once that reallocates.
const Figure *findFigure(const Figures &figures, const std::string &key) {
    for (const Figure &figure : figures) {
        if (figure.key == key) {
            return &figure;
        }
    }
    return nullptr;
}

// For keys whose absence makes the rest of the run pointless: it ends the process with status 1,
// where findFigure gives null.
double valueOf(const Figures &figures, const std::string &key) {
    const Figure *figure = findFigure(figures, key);
    if (!figure) {
        fprintf(stderr, "bench: no figure %s was measured\n", key.c_str());
        exit(1);
    }
    return figure->value;
}

std::string format(const char *pattern, double value) {
    // `pattern` must take exactly one double; text beyond 63 characters is cut off.
    char text[64];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

const char *numberFormat(const std::string &unit) {
    if (unit == "KiB" || unit == "processes" || unit == "runs") {
        return "%.0f";
    }
    return unit == "M" ? "%.2f" : unit == "×" ? "%.3f" : "%.1f";
}

std::string describe(const Figure &figure) {
    if (!std::isfinite(figure.value)) {
        return "—"; // not measured: the program drew nothing
    }
    const char *pattern = numberFormat(figure.unit);
    std::string text = format(pattern, figure.value) + " " + figure.unit;
    if (figure.samples.size() < 2) {
        return text;
    }
    // Paired samples get an interval for the median difference itself; the others get the spread
    // of single runs.
    if (figure.paired) {
        const Interval ci = medianInterval(figure.samples);
        return text + " [90 % CI " + format(pattern, ci.low) + "–" + format(pattern, ci.high) + "]";
    }
    return text + " (p5–p95 " + format(pattern, percentile(figure.samples, 0.05)) + "–" +
           format(pattern, percentile(figure.samples, 0.95)) + ")";
}
