// targets: what the demo aims at, one row each, judged against floors measured in the same
// run; and the comparisons the report shows beside them, which are figures, not targets.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

// The bound is factor × the reference figure + offset, or the offset alone where there is
// no reference; the figure must not exceed it.
struct Target {
    std::string figure;        // key of the judged figure
    std::string reference;     // key of the figure the bound scales, or ""
    std::string referenceName; // the reference as the report names it
    double factor;
    double offset; // in the figure's unit
    std::string aim;
    std::string whereToLook; // for a missed target: where the report shows what sets it
};

std::vector<Target> demoTargets();
// The web page's, against the hand-written page measured beside it (bench/page.py).
std::vector<Target> pageTargets();

struct Judgement {
    Target target;
    double value, bound;
    bool met;
    std::string why; // the target's whereToLook where it is missed
};

std::vector<Judgement> judge(const std::vector<Target> &targets, const Figures &figures);

// "≤ 1.02 × job floor", "≤ job floor + 256 KiB", "≤ 1 ms".
std::string wording(const Target &target, const Figures &figures);

// A figure worked out from two others: figure ÷ reference, or figure − reference.
struct Comparison {
    std::string key, label;
    std::string figure, reference;
    bool ratio;
};

std::vector<Comparison> demoComparisons();

// The comparisons' figures, from the measured ones.
Figures compare(const std::vector<Comparison> &comparisons, const Figures &figures);
