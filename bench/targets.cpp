// targets: the demo's targets and how this run's figures stand against them.
#include "targets.h"

std::pair<std::string, double> largestExcess(const Figures &figures, const std::string &prefix,
                                             const std::string &otherPrefix) {
    std::pair<std::string, double> largest = {"", 0};
    for (const Figure &figure : figures) {
        if (figure.key.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string name = figure.key.substr(prefix.size());
        const Figure *other = findFigure(figures, otherPrefix + name);
        const double excess = figure.value - (other ? other->value : 0);
        if (excess > largest.second) {
            largest = {name, excess};
        }
    }
    return largest;
}

MemorySplit memorySplit(const Figures &figures, const std::string &cache) {
    const double jobFloor = valueOf(figures, "peak-rss/job-floor/" + cache);
    const double program = valueOf(figures, "peak-rss/demo-least-lighting/" + cache);
    return {program - jobFloor, valueOf(figures, "peak-rss/demo/" + cache) - program};
}

namespace {

// "most of the extra over the job floor: LLVM, 12.30 M"
std::string excessText(const Figures &figures, const std::string &prefix,
                       const std::string &otherPrefix, const std::string &otherName,
                       const char *unit) {
    const auto [name, excess] = largestExcess(figures, prefix, otherPrefix);
    if (name.empty()) {
        return "no part costs more than in the " + otherName;
    }
    return "most of the extra over the " + otherName + ": " + name.substr(name.rfind('/') + 1) +
           ", " + format(numberFormat(unit), excess) + " " + unit;
}

std::function<std::string(const Figures &)> startupExcess(const std::string &reference,
                                                          const std::string &referenceName,
                                                          const std::string &cache) {
    return [=](const Figures &figures) {
        return excessText(figures, "startup-part/demo/" + cache + "/",
                          "startup-part/" + reference + "/" + cache + "/", referenceName, "M");
    };
}

// Whether the program or its shaders hold the extra, and in which mappings it sits.
std::function<std::string(const Figures &)> memoryExcess(const std::string &cache) {
    return [=](const Figures &figures) {
        const MemorySplit split = memorySplit(figures, cache);
        return "with the job floor's shaders the demo peaks " + format("%+.0f", split.program) +
               " KiB over the job floor, its own shaders add " + format("%+.0f", split.shaders) +
               " KiB; resident after the first frame, " +
               excessText(figures, "resident/demo/" + cache + "/",
                          "resident/job-floor/" + cache + "/", "job floor", "KiB");
    };
}

} // namespace

std::vector<Target> demoTargets() {
    const std::string aheadOfPeer = "ahead of the peer";
    const std::string atTheLimit = "at the limit";
    std::vector<Target> targets = {
        {"startup-instructions/demo/cold", "startup-instructions/straightforward/cold",
         "straightforward", 0.85, 0, aheadOfPeer,
         startupExcess("straightforward", "straightforward program", "cold")},
        {"startup-instructions/demo/warm", "startup-instructions/straightforward/warm",
         "straightforward", 0.70, 0, aheadOfPeer,
         startupExcess("straightforward", "straightforward program", "warm")},
        {"startup-instructions/demo/cold", "startup-instructions/job-floor/cold", "job floor", 1.02,
         0, atTheLimit, startupExcess("job-floor", "job floor", "cold")},
        {"startup-instructions/demo/warm", "startup-instructions/job-floor/warm", "job floor", 1.02,
         0, atTheLimit, startupExcess("job-floor", "job floor", "warm")},
        {"frame-instructions/demo", "frame-instructions/job-floor", "job floor", 1.05, 0,
         atTheLimit,
         [](const Figures &figures) {
             return excessText(figures, "frame-part/demo/", "frame-part/job-floor/", "job floor",
                               "M");
         }},
        {"peak-rss/demo/cold", "peak-rss/job-floor/cold", "job floor", 1, 256, atTheLimit,
         memoryExcess("cold")},
        {"peak-rss/demo/warm", "peak-rss/job-floor/warm", "job floor", 1, 256, atTheLimit,
         memoryExcess("warm")},
        {"idle-cpu/demo", "", "", 0, 1, "no work without input",
         [](const Figures &figures) {
             return format("%.0f frames drawn meanwhile", valueOf(figures, "idle-frames/demo"));
         }},
        {"rss-growth/demo", "", "", 0, 4, "no growth per event (4 KiB: one page)",
         [](const Figures &figures) {
             return format("%.1f bytes per event", valueOf(figures, "rss-growth/demo") * 1024 /
                                                       valueOf(figures, "rss-growth-events/demo"));
         }},
    };
    for (const char *cache : {"cold", "warm"}) {
        targets.push_back({std::string("startup-beyond-floor/4096/") + cache,
                           "img-load-instructions/4096", "IMG_Load", 1.15, 0,
                           "nothing beyond decoding but the driver's copy",
                           [](const Figures &figures) {
                               return format("the driver's copy alone is %.2f × IMG_Load",
                                             valueOf(figures, "upload-instructions/4096") /
                                                 valueOf(figures, "img-load-instructions/4096"));
                           }});
    }
    return targets;
}

std::vector<Judgement> judge(const std::vector<Target> &targets, const Figures &figures) {
    std::vector<Judgement> judgements;
    for (const Target &target : targets) {
        const double value = valueOf(figures, target.figure);
        const double reference =
            target.reference.empty() ? 0 : target.factor * valueOf(figures, target.reference);
        const double bound = reference + target.offset;
        const bool met = value <= bound;
        judgements.push_back({target, value, bound, met, met ? "" : target.whatSetsIt(figures)});
    }
    return judgements;
}

std::string wording(const Target &target, const Figures &figures) {
    const Figure *figure = findFigure(figures, target.figure);
    const std::string unit = figure ? figure->unit : "";
    std::string text = "≤ ";
    if (!target.reference.empty()) {
        if (target.factor != 1) {
            text += format("%.2f × ", target.factor);
        }
        text += target.referenceName;
        if (target.offset != 0) {
            text += " + ";
        }
    }
    if (target.offset != 0) {
        text += format("%g", target.offset) + " " + unit;
    }
    return text;
}
