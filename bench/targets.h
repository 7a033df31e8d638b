// targets: what the demo aims at, one row each, and how this run's figures stand against
// them. The same rows judge the figures and word the report.
#pragma once

#include <functional>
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
    // Where the target is missed: what sets the figure, from this run's figures.
    std::function<std::string(const Figures &)> whatSetsIt;
};

std::vector<Target> demoTargets();

struct Judgement {
    Target target;
    double value, bound;
    bool met;
    std::string why; // for a missed target
};

std::vector<Judgement> judge(const std::vector<Target> &targets, const Figures &figures);

// "≤ 0.85 × straightforward", "≤ job floor + 256 KiB", "≤ 1 ms".
std::string wording(const Target &target, const Figures &figures);

// The demo's peak RSS over the job floor's, split into what its program holds (the demo run
// with the job floor's shaders) and what its own shaders add, in KiB.
struct MemorySplit {
    double program, shaders;
};
MemorySplit memorySplit(const Figures &figures, const std::string &cache);

// Of the figures under `prefix` + name, the name whose value most exceeds that under
// `otherPrefix` + name, and by how much.
std::pair<std::string, double> largestExcess(const Figures &figures, const std::string &prefix,
                                             const std::string &otherPrefix);
