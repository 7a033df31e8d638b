// targets: the demo's targets and comparisons, and how this run's figures stand.
#include "targets.h"

#include <utility>

#include "pictures.h"

// Builds the rows of targets and comparisons, then works them out against one run's figures. Each
// row names its figures by string keys, and nothing is looked up until judge, wording or compare
// is given a Figures, so a key here must be spelled exactly as the measurement spells it. Targets
// go through judge to become judgements, and wording puts a target's bound into words; comparisons
// go through compare to become further figures. No state is kept between calls: each table is
// built afresh.
std::vector<Target> demoTargets() {
    const std::string atTheLimit = "at the limit";
    const std::string startupParts = "see *Where the start-up instructions go*";
    const std::string memorySplit = "see *The demo against the others*: its program and its "
                                    "shaders apart";
    // The values are positional, in the order of Target's fields: figure, reference, reference
    // name, factor, offset, aim, where to look. A row with an empty reference has its whole bound
    // in the offset, so its factor of 0 plays no part.
    std::vector<Target> targets = {
        {"startup-instructions/demo/cold", "startup-instructions/job-floor/cold", "job floor", 1.02,
         0, atTheLimit, startupParts},
        {"startup-instructions/demo/warm", "startup-instructions/job-floor/warm", "job floor", 1.02,
         0, atTheLimit, startupParts},
        // The demo's own frame, with shaders that cost no more than passing the texel
        // through, against the straightforward program's pass-through frame: its band of
        // light is a figure beside this, not part of it.
        {"frame-instructions/demo-floor-shaders", "frame-instructions/straightforward",
         "straightforward", 1.05, 0, atTheLimit, "see *Where a frame's instructions go*"},
        {"peak-rss/demo/cold", "peak-rss/job-floor/cold", "job floor", 1, 256, atTheLimit,
         memorySplit},
        {"peak-rss/demo/warm", "peak-rss/job-floor/warm", "job floor", 1, 256, atTheLimit,
         memorySplit},
        {"idle-cpu/demo", "", "", 0, 1, "no work without input",
         "see *Idle and over time* for the frames drawn meanwhile"},
        {"rss-growth/demo", "", "", 0, 4, "no growth per event (4 KiB: one page)",
         "see *Idle and over time*"},
    };
    // Both caches are held to the same reference, because the key for decoding has no cold or warm
    // variant. If decoding took 1000 instructions, either start-up could go 1150 beyond the floor.
    for (const char *cache : {"cold", "warm"}) {
        targets.push_back({std::string("startup-beyond-floor/4096/") + cache,
                           "img-load-instructions/4096", "IMG_Load", 1.15, 0,
                           "nothing beyond decoding but the driver's copy",
                           "see *Start-up against texture size* for the driver's copy alone"});
    }
    // Big pictures: the cost of the demo's way of loading beside a plain in-process load.
    for (const BigPicture &big : BIG_PICTURES) {
        // One key completes the demo's and the reference's figures alike, so a picture is only
        // ever judged against the plain load of that same picture.
        const std::string key = big.key;
        const std::string where = "see *Big pictures* for the decode and upload alone";
        targets.push_back({"big-time/demo/" + key, "big-time/reference/" + key,
                           "in-process reference", 1.10, 0,
                           "a big picture drawn as soon as a plain load draws it", where});
        targets.push_back({"big-memory/demo/" + key, "big-memory/reference/" + key,
                           "in-process reference", 1.15, 0,
                           "the file's bytes held once at most, the pixels never copied", where});
    }
    return targets;
}

// Each but the moves against the hand-written page's figure of the same run. The first frame
// at 10 Mbit/s is a figure, not a target: what a slow network adds is the bytes, judged on
// their own.
std::vector<Target> pageTargets() {
    const std::string page = "see *The page*";
    const std::string hand = "hand-written page";
    // The offsets are all 0, so each bound is purely a multiple of its reference and scales with
    // it: early moves of 4 would allow late moves of up to 5. The last row is the one whose
    // reference is the demo itself.
    return {
        {"page-bytes-gzip/demo", "page-bytes-gzip/hand-written", hand, 2, 0,
         "light to fetch: at most twice a plain page's bytes", page},
        {"page-first-frame/demo", "page-first-frame/hand-written", hand, 1.2, 0,
         "a first frame near a plain page's", page},
        {"page-big-first-frame/demo", "page-big-first-frame/hand-written", hand, 1.2, 0,
         "a big picture shown near when a plain page shows it", page},
        {"page-big-peak-memory/demo", "page-big-peak-memory/hand-written", hand, 1.3, 0,
         "a big picture shown in little more memory than a plain page's", page},
        {"page-big-memory-after/demo", "page-big-memory-after/hand-written", hand, 1.3, 0,
         "memory no longer needed given back, as a plain page gives it", page},
        // Main-thread time moves by some 15 % with the machine's load: the margin.
        {"page-moves-late/demo", "page-moves-early/demo", "early moves", 1.25, 0,
         "constant cost per move, however long the page has run", page},
    };
}

// Gives one judgement per target, in the targets' order.
std::vector<Judgement> judge(const std::vector<Target> &targets, const Figures &figures) {
    std::vector<Judgement> judgements;
    for (const Target &target : targets) {
        const double value = valueOf(figures, target.figure);
        // An empty reference is not looked up at all; it counts as 0, which leaves the offset as
        // the bound. With factor 1, a reference of 20000 and an offset of 256, the bound is 20256.
        const double reference =
            target.reference.empty() ? 0 : target.factor * valueOf(figures, target.reference);
        const double bound = reference + target.offset;
        // A figure equal to its bound still meets the target. A NaN on either side makes the
        // comparison false, so it counts as missed.
        const bool met = value <= bound;
        // The judgement holds its own copy of the target, so it stays valid after the list of
        // targets is gone.
        judgements.push_back({target, value, bound, met, met ? "" : target.whereToLook});
    }
    return judgements;
}

// Spells out the same sum that judge computes, leaving out the parts that change nothing: a factor
// of 1 and an offset of 0.
std::string wording(const Target &target, const Figures &figures) {
    // The unit comes from the judged figure, since the offset is given in that unit. A figure that
    // isn't found leaves the unit empty rather than stopping the wording.
    const Figure *figure = findFigure(figures, target.figure);
    const std::string unit = figure ? figure->unit : "";
    std::string text = "≤ ";
    if (!target.reference.empty()) {
        if (target.factor != 1) {
            text += format("%.2f × ", target.factor);
        }
        text += target.referenceName;
        // The plus sign is added only when a reference stands before it, so a bound made of the
        // offset alone reads "≤ 4 KiB" with no sign in between.
        if (target.offset != 0) {
            text += " + ";
        }
    }
    if (target.offset != 0) {
        // %g drops needless zeros, so 256 is not written as 256.000000; the factor above always
        // keeps two decimals, 1.3 becoming 1.30.
        text += format("%g", target.offset) + " " + unit;
    }
    return text;
}

std::vector<Comparison> demoComparisons() {
    // The final flag chooses the quotient (true) or the difference (false). The two peak RSS
    // differences for a cache share their middle figure, so they add up to demo − job floor: with
    // 30000, 28000 and 27500 for the demo, the demo with the floor's shaders and the job floor,
    // the shaders account for 2000 and the program for 500, together 2500.
    std::vector<Comparison> comparisons = {
        {"startup-ratio/straightforward/cold",
         "start-up in instructions, demo ÷ straightforward, cold", "startup-instructions/demo/cold",
         "startup-instructions/straightforward/cold", true},
        {"startup-ratio/straightforward/warm",
         "start-up in instructions, demo ÷ straightforward, warm", "startup-instructions/demo/warm",
         "startup-instructions/straightforward/warm", true},
        {"startup-ratio/job-floor/cold", "start-up in instructions, demo ÷ job floor, cold",
         "startup-instructions/demo/cold", "startup-instructions/job-floor/cold", true},
        {"startup-ratio/job-floor/warm", "start-up in instructions, demo ÷ job floor, warm",
         "startup-instructions/demo/warm", "startup-instructions/job-floor/warm", true},
        {"warm-cache-saving/demo", "start-up in instructions, demo, cold − warm",
         "startup-instructions/demo/cold", "startup-instructions/demo/warm", false},
        {"frame-ratio/straightforward", "instructions per frame, demo ÷ straightforward",
         "frame-instructions/demo", "frame-instructions/straightforward", true},
        {"frame-band-of-light/demo",
         "instructions per frame, demo − demo with the floor shaders: the band of light",
         "frame-instructions/demo", "frame-instructions/demo-floor-shaders", false},
        {"peak-rss-program/cold", "peak RSS, demo with the job floor's shaders − job floor, cold",
         "peak-rss/demo-least-lighting/cold", "peak-rss/job-floor/cold", false},
        {"peak-rss-shaders/cold", "peak RSS, demo − demo with the job floor's shaders, cold",
         "peak-rss/demo/cold", "peak-rss/demo-least-lighting/cold", false},
        {"peak-rss-program/warm", "peak RSS, demo with the job floor's shaders − job floor, warm",
         "peak-rss/demo-least-lighting/warm", "peak-rss/job-floor/warm", false},
        {"peak-rss-shaders/warm", "peak RSS, demo − demo with the job floor's shaders, warm",
         "peak-rss/demo/warm", "peak-rss/demo-least-lighting/warm", false},
        {"startup-cpu-ratio/job-floor/warm", "CPU time of the tree, demo ÷ job floor, warm",
         "startup-cpu/demo/warm", "startup-cpu/job-floor/warm", true},
    };
    // The first of each pair is the start of the figures' keys, the second the start of the label.
    const std::pair<const char *, const char *> bigFigures[] = {
        {"big-time", "first frame"},
        {"big-memory", "peak memory of the tree"},
        {"big-cpu", "CPU time of the tree"}};
    for (const BigPicture &big : BIG_PICTURES) {
        for (const auto &[figure, label] : bigFigures) {
            const std::string suffix = "/" + std::string(big.key);
            // For big-time and a picture whose key is K, this gives big-time-ratio/K, worked out
            // from big-time/demo/K and big-time/reference/K.
            comparisons.push_back({std::string(figure) + "-ratio" + suffix,
                                   std::string(label) + ", " + big.name + ", demo ÷ reference",
                                   figure + std::string("/demo") + suffix,
                                   figure + std::string("/reference") + suffix, true});
        }
    }
    return comparisons;
}

// The results keep the comparisons' order and carry the comparisons' own keys, not those of the
// figures they came from.
Figures compare(const std::vector<Comparison> &comparisons, const Figures &figures) {
    Figures compared;
    for (const Comparison &comparison : comparisons) {
        const double value = valueOf(figures, comparison.figure);
        const double reference = valueOf(figures, comparison.reference);
        // A quotient has no unit of its own and is shown as a multiple. A difference takes the
        // unit of its first figure, so both figures of such a row must be in the same unit.
        const std::string unit =
            comparison.ratio ? "×" : findFigure(figures, comparison.figure)->unit;
        // The reference is the divisor or what is taken away: 1200 against 1000 gives 1.2 as a
        // ratio and 200 as a difference, and a negative difference means the figure lies below its
        // reference.
        compared.push_back(single(comparison.key, comparison.label, unit,
                                  comparison.ratio ? value / reference : value - reference));
    }
    return compared;
}
