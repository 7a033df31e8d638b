// report: the run's figures and judgements on the terminal, as Markdown and as JSON.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sched.h>
#include <set>
#include <sstream>
#include <unistd.h>

#include "pictures.h"

namespace {

// One program as a table shows it. The key is spliced into figure keys, as in "startup-time/" +
// key + "/cold", so it must match the keys the figures were stored under; the name is only read by
// people. Both are bare pointers, filled here from string literals, so copying a Column is cheap
// and never leaves it dangling.
struct Column {
    const char *key, *name;
};

// The programs side by side, in the order the report shows them.
const Column PROGRAMS[] = {{"floor", "floor"},
                           {"straightforward", "straightforward"},
                           {"job-floor", "job floor"},
                           {"demo", "demo"}};
// Those whose frames are counted.
const Column FRAME_PROGRAMS[] = {{"straightforward", "straightforward"},
                                 {"job-floor", "job floor"},
                                 {"demo-floor-shaders", "demo with the floor shaders"},
                                 {"demo", "demo"}};
// The last segment of many figure keys. The tables push their cells in this order under headings
// written out as cold, then warm, so swapping the two here would put values under the wrong
// headings.
const char *CACHE_STATES[] = {"cold", "warm"};
// Kept as text because each side goes into figure keys and into row names such as "256² RGBA"; no
// arithmetic is done on it.
const char *TEXTURE_SIDES[] = {"256", "1024", "4096"};

// Goes into the Markdown only. It ends with a blank line so that the text after it starts a
// paragraph of its own, and it refers to the section *The demo against the others* by its heading,
// so the two must be changed together.
const char *INTRODUCTION =
    "Programs: *floor* is the stack's own start-up (SDL, EGL, a window, a context, an "
    "untextured quad); *straightforward* does the demo's whole job the plain way "
    "(pass-through shaders from the files, IMG_Load and glTexImage2D, one textured quad per "
    "event) without asking SDL for EGL alone; *job floor* is the same with EGL alone and the "
    "plainest lighting (the texel times min(CurrentRealTime, 1.0), which leaves it as it is). "
    "The demo also runs with two other pairs of shaders: *the floor shaders*, the "
    "straightforward program's pass-through ones with the counter read once per vertex, as "
    "the demo requires, which costs a frame no more than passing the texel through; and *the "
    "job floor's shaders*, for memory only, to tell what the demo's program holds from what "
    "compiling its shaders does. *Cold*: Mesa's shader cache off; *warm*: a private cache "
    "filled by earlier runs.\n\n"
    "Judging: each target is set against a floor measured in this run, so that it judges what "
    "the demo controls: start-up and memory against the job floor, the demo's own frame (with "
    "the floor shaders) against the straightforward program's pass-through frame. What the "
    "demo's band of light costs a frame, and the demo's ratios to the straightforward "
    "program, are figures beside the targets, in *The demo against the others*.\n\n";

// The terminal gets plain ASCII, so that padding by bytes lines the columns up.
std::string ascii(std::string text) {
    // Each symbol takes several bytes in UTF-8 but one column on the screen, while printf pads by
    // bytes; "²" becomes "^2", where bytes and columns agree. A symbol without a pair here passes
    // through unchanged, so a new one used in labels or wordings needs its own entry.
    const std::pair<const char *, const char *> swaps[] = {{"²", "^2"}, {"−", "-"}, {"–", "-"},
                                                           {"→", "->"}, {"×", "x"}, {"÷", "/"},
                                                           {"≤", "<="}, {"≥", ">="}};
    for (const auto &[from, to] : swaps) {
        // Searches from the start again after each replacement. This ends because no replacement
        // contains the symbol it stands for; a pair that broke that rule would loop for ever.
        for (size_t at; (at = text.find(from)) != std::string::npos;) {
            text.replace(at, strlen(from), to);
        }
    }
    return text;
}

// The text of a table cell. A figure that this run did not measure gives a dash instead of an
// error, so a table keeps its shape whatever was left out of the run.
std::string shown(const Figures &figures, const std::string &key) {
    const Figure *figure = findFigure(figures, key);
    return figure ? describe(*figure) : "—";
}

// The reason is added for a miss only; a met target shows the one word even if its reason holds
// text.
std::string verdictText(const Judgement &judgement) {
    return judgement.met ? "meets" : "MISSES: " + judgement.why;
}

// Shared by the Markdown and the terminal so that both end on the same sentence. With no
// judgements it reads "0 of 0 targets met."
std::string closingLine(const std::vector<Judgement> &judgements) {
    const long met = std::count_if(judgements.begin(), judgements.end(),
                                   [](const Judgement &judgement) { return judgement.met; });
    return std::to_string(met) + " of " + std::to_string(judgements.size()) + " targets met.";
}

// ---- the Markdown's tables ----

void tableRow(std::ostream &out, const std::vector<std::string> &cells) {
    // Each cell brings the bar on its left and the line end brings the last one, so the cells a
    // and b give "| a | b |". Cells go out unescaped, so their text must hold no bar or line break
    // of its own.
    for (const std::string &cell : cells) {
        out << "| " << cell << " ";
    }
    out << "|\n";
}

// The second line, one "|---" for each heading, is what makes Markdown read the rows as a table.
// Rows written afterwards must have as many cells as the heading, which nothing here checks, so a
// new column means changing both.
void tableHead(std::ostream &out, const std::vector<std::string> &cells) {
    tableRow(out, cells);
    for (size_t i = 0; i < cells.size(); ++i) {
        out << "|---";
    }
    out << "|\n";
}

// A table of figures by their own labels.
void figureTable(std::ostream &out, const Figures &figures, const std::vector<std::string> &keys) {
    tableHead(out, {"Figure", "Value"});
    for (const std::string &key : keys) {
        const Figure *figure = findFigure(figures, key);
        // Where the figure is absent its key stands in for the label, beside the dash from
        // shown(), so the reader can see which one is missing.
        tableRow(out, {figure ? figure->label : key, shown(figures, key)});
    }
    // The blank line ends the table; without it the text that follows could be taken for another
    // row.
    out << "\n";
}

// Needs every judgement to name a figure that is present in `figures`: the lookup is used
// directly, without the dash that the other tables fall back on.
void targetsSection(std::ostream &out, const Figures &figures,
                    const std::vector<Judgement> &judgements) {
    out << "## Targets\n\n";
    tableHead(out, {"Figure", "Value", "Target", "Aim", "Verdict"});
    for (const Judgement &judgement : judgements) {
        const Figure *figure = findFigure(figures, judgement.target.figure);
        // The target's wording is followed by the bound it came to in this run, since targets are
        // set against floors measured here. The bound takes the number format of the figure's
        // unit, so that it can be compared with the value two cells to the left.
        tableRow(out, {figure->label, describe(*figure),
                       wording(judgement.target, figures) + " (here " +
                           format(numberFormat(figure->unit), judgement.bound) + " " +
                           figure->unit + ")",
                       judgement.target.aim, verdictText(judgement)});
    }
    out << "\n" << closingLine(judgements) << "\n\n";
}

void comparisonsSection(std::ostream &out, const Figures &figures) {
    out << "## The demo against the others\n\n";
    // The rows follow the order of demoComparisons(), so a comparison added there appears here
    // without a change to this function.
    std::vector<std::string> keys;
    for (const Comparison &comparison : demoComparisons()) {
        keys.push_back(comparison.key);
    }
    figureTable(out, figures, keys);
}

void startupSection(std::ostream &out, const Figures &figures) {
    out << "## Start-up, to the first frame\n\n";
    tableHead(out,
              {"Program", "instructions, cold", "instructions, warm", "of which GLX set-up, cold",
               "of which GLX set-up, warm", "wall clock, cold", "wall clock, warm"});
    // Three figures times two cache states give six cells after the name, matching the seven
    // headings. The figure is the outer loop, so cold and warm of one figure stand side by side.
    for (const Column &program : PROGRAMS) {
        std::vector<std::string> cells = {program.name};
        for (const char *figure :
             {"startup-instructions/", "startup-glx-setup/", "startup-time/"}) {
            for (const char *cache : CACHE_STATES) {
                // The middle part is made a std::string because two plain char pointers cannot be
                // joined with +. The result is a key such as "startup-time/job-floor/warm".
                cells.push_back(shown(figures, figure + std::string(program.key) + "/" + cache));
            }
        }
        tableRow(out, cells);
    }
    // Further rows of the same table: the demo's difference to each other program. The demo itself
    // is left out, as its difference to itself says nothing. The four empty cells skip the
    // instruction and GLX columns, so that the differences land under the two wall-clock ones.
    for (const Column &program : PROGRAMS) {
        // Compared as a std::string, since == on two char pointers would compare addresses and not
        // text.
        if (std::string(program.key) != "demo") {
            const std::string key = "startup-time-difference/" + std::string(program.key) + "/";
            tableRow(out, {"demo − " + std::string(program.name) + " in each turn", "", "", "", "",
                           shown(figures, key + "cold"), shown(figures, key + "warm")});
        }
    }
    out << "\nGLX set-up: the instructions inside glXChooseVisual and glXCreateContext, which "
           "SDL's X11 driver calls unless it is asked for EGL alone. A difference in each turn "
           "whose interval spans 0 is within the noise.\n\n";
    tableHead(out, {"Program", "CPU time of the tree, cold", "CPU time of the tree, warm",
                    "processes counted, cold", "processes counted, warm"});
    // A second table of the same programs with its own five columns: the name, then two figures in
    // two cache states each, built in the same order as above.
    for (const Column &program : PROGRAMS) {
        std::vector<std::string> cells = {program.name};
        for (const char *figure : {"startup-cpu/", "startup-processes/"}) {
            for (const char *cache : CACHE_STATES) {
                cells.push_back(shown(figures, figure + std::string(program.key) + "/" + cache));
            }
        }
        tableRow(out, cells);
    }
    out << "\nCPU time: user + system of the program and of every child it reaped, from exec "
           "to its exit after the first frame, in the wall-clock runs. Processes counted: those "
           "callgrind counted in the run above (each writes its own profile, and a process "
           "that forks writes its counts so far first, so that they are summed once).\n\n";
}

void framesSection(std::ostream &out, const Figures &figures) {
    out << "## Frames, in the middle of a backlog of events\n\n";
    tableHead(out,
              {"Program", "instructions per frame", "wall clock per frame", "frames per second"});
    // Goes through all the programs, including the floor, which is not among FRAME_PROGRAMS; where
    // a program has no frame figures its cells show dashes.
    for (const Column &program : PROGRAMS) {
        const std::string key = program.key;
        tableRow(out,
                 {program.name, shown(figures, "frame-instructions/" + key),
                  shown(figures, "frame-time/" + key), shown(figures, "frames-per-second/" + key)});
    }
    // This variant is not in PROGRAMS, so it gets its row by hand. Only its instructions are
    // looked up; the two wall-clock cells are fixed dashes.
    tableRow(out, {"demo with the floor shaders",
                   shown(figures, "frame-instructions/demo-floor-shaders"), "—", "—"});
    out << "\nWall clock per frame includes the 10 ms pause after each frame.\n\n";
}

void memorySection(std::ostream &out, const Figures &figures) {
    out << "## Memory\n\n";
    tableHead(out, {"Program", "peak RSS, cold", "peak RSS, warm", "peak of the tree, cold",
                    "peak of the tree, warm", "of which shared-memory files, cold"});
    // This variant belongs in the memory table alone. The list is copied into a vector before it
    // is added, because an extra entry in PROGRAMS itself would also give it a row in the start-up
    // and frame tables.
    const Column withLeastLighting = {"demo-least-lighting", "demo with the job floor's shaders"};
    std::vector<Column> programs(std::begin(PROGRAMS), std::end(PROGRAMS));
    programs.push_back(withLeastLighting);
    for (const Column &program : programs) {
        const std::string key = program.key;
        tableRow(out, {program.name, shown(figures, "peak-rss/" + key + "/cold"),
                       shown(figures, "peak-rss/" + key + "/warm"),
                       shown(figures, "peak-tree/" + key + "/cold"),
                       shown(figures, "peak-tree/" + key + "/warm"),
                       shown(figures, "peak-tree-shared/" + key + "/cold")});
    }
    // A single figure for one call, not for a program: it sits in the first value column, and the
    // other cells are left empty, not dashed, because they do not apply to it.
    tableRow(out, {"the first IMG_Load of the crate in a process",
                   shown(figures, "rss-first-decode"), "", "", "", ""});
    out << "\nPeak RSS: the started process's own high-water mark (VmHWM). Peak of the tree: "
           "the largest sample, every 10 ms up to the first frame, of every process's Pss in "
           "the program's tree, less its shared-memory mappings, plus the pages of every "
           "shared-memory file (memfd, /dev/shm, SysV) any of them holds or maps, each once. "
           "Pss splits a shared library's pages among all the processes on the machine that "
           "map them, so it moves a little with what else runs. The run's results-samples.json "
           "has each program's resident KiB by mapping after its first frame.\n\n";
}

void textureSection(std::ostream &out, const Figures &figures) {
    out << "## Start-up against texture size\n\n";
    tableHead(out, {"Picture", "IMG_Load", "glTexImage2D", "start-up − floor, cold",
                    "start-up − floor, warm"});
    // Each size gives two rows under the same headings, one in time and one in instructions. Their
    // keys differ only slightly: "startup-beyond-floor-time/256/cold" is the time and
    // "startup-beyond-floor/256/cold" the instruction count.
    for (const char *side : TEXTURE_SIDES) {
        const std::string s = side;
        tableRow(out, {s + "² RGBA, wall clock", shown(figures, "img-load-time/" + s),
                       shown(figures, "upload-time/" + s),
                       shown(figures, "startup-beyond-floor-time/" + s + "/cold"),
                       shown(figures, "startup-beyond-floor-time/" + s + "/warm")});
        tableRow(out, {s + "² RGBA, instructions", shown(figures, "img-load-instructions/" + s),
                       shown(figures, "upload-instructions/" + s),
                       shown(figures, "startup-beyond-floor/" + s + "/cold"),
                       shown(figures, "startup-beyond-floor/" + s + "/warm")});
    }
    out << "\n";
}

void bigSection(std::ostream &out, const Figures &figures) {
    out << "## Big pictures\n\n"
        << "Pictures of photographic character made by the benchmark (smooth light with noise "
           "in every sample, so that nothing compresses away, as in a photograph's file; the "
           "JPEG at quality 95 without chroma subsampling), drawn by the demo and by the "
           "in-process reference: the job floor, which has the demo's start-up and calls "
           "IMG_Load and one glTexImage2D in its own process. The two in turns, after a pair "
           "that fills the shader and page caches, warm shader cache; first frame from exec to "
           "the first frame line; peak memory of the tree as in *Memory*, up to the first "
           "frame; CPU time of the tree to the exit after it. IMG_Load and glTexImage2D alone: "
           "in the benchmark's own process, to tell decoding from the driver's copy.\n\n";
    tableHead(out, {"Picture", "file", "IMG_Load alone", "glTexImage2D alone", "program",
                    "first frame", "peak memory of the tree", "of which shared memory",
                    "CPU time of the tree", "processes", "runs drawn"});
    // Three rows a picture: the reference, the demo and their ratios. Each must fill all eleven
    // columns, so the ratio row has empty cells where no ratio is given. The ratios are figures of
    // their own, looked up and not worked out here.
    for (const BigPicture &big : BIG_PICTURES) {
        const std::string key = big.key;
        for (const char *who : {"reference", "demo"}) {
            const std::string suffix = std::string(who) + "/" + key;
            // The name, file size and stand-alone decode and upload times belong to the picture
            // and not to a program, so they are written once, on the reference's row, and left
            // blank on the demo's.
            const bool first = std::string(who) == "reference";
            tableRow(out,
                     {first ? big.name : "", first ? shown(figures, "big-file/" + key) : "",
                      first ? shown(figures, "big-decode-time/" + key) : "",
                      first ? shown(figures, "big-upload-time/" + key) : "", who,
                      shown(figures, "big-time/" + suffix), shown(figures, "big-memory/" + suffix),
                      shown(figures, "big-shared/" + suffix), shown(figures, "big-cpu/" + suffix),
                      shown(figures, "big-processes/" + suffix),
                      shown(figures, "big-drawn/" + suffix)});
        }
        tableRow(out, {"", "", "", "", "demo ÷ reference", shown(figures, "big-time-ratio/" + key),
                       shown(figures, "big-memory-ratio/" + key), "",
                       shown(figures, "big-cpu-ratio/" + key), "", ""});
    }
    // A program that drew nothing: the last line it wrote on its standard error.
    std::string failures;
    // A second pass over the same pairs, because a list item between table rows would break the
    // table; the items are gathered and written after it.
    for (const BigPicture &big : BIG_PICTURES) {
        for (const char *who : {"reference", "demo"}) {
            const Figure *time =
                findFigure(figures, "big-time/" + std::string(who) + "/" + big.key);
            // A figure that exists but has no finite value marks a program that drew nothing, and
            // its label then carries the message. A figure that is absent altogether was not
            // measured and is not listed as a failure.
            if (time && !std::isfinite(time->value)) {
                failures += "- " + std::string(big.name) + ", " + who + ": " + time->label + "\n";
            }
        }
    }
    // The first line break closes the table. Each failure ends its own line, so one more break
    // leaves a blank line after the list, and an empty list adds nothing.
    out << "\n" << failures << (failures.empty() ? "" : "\n");
}

// The self cost of each part of the stack under `prefix` + program + `suffix`, a column a
// program.
template <size_t N>
void partsTable(std::ostream &out, const Figures &figures, const std::string &title,
                const std::string &prefix, const std::string &suffix, const Column (&programs)[N]) {
    // Gathers the parts of all the programs first, so that a part found in only one of them still
    // gets a row. The set drops duplicates and puts the rows in alphabetical order.
    std::set<std::string> parts;
    for (const Figure &figure : figures) {
        for (const Column &program : programs) {
            const std::string start = prefix + program.key + suffix;
            // rfind from position 0 matches at the very start only, so this is a prefix test. For
            // "startup-part/demo/cold/" the rest of the key is the part's name. The slash that
            // opens the suffix matters: without it "frame-part/demo" would also match the keys of
            // "demo-floor-shaders".
            if (figure.key.rfind(start, 0) == 0) {
                parts.insert(figure.key.substr(start.size()));
            }
        }
    }
    std::vector<std::string> head = {title};
    for (const Column &program : programs) {
        head.push_back(program.name);
    }
    tableHead(out, head);
    for (const std::string &part : parts) {
        std::vector<std::string> cells = {part};
        for (const Column &program : programs) {
            const Figure *figure = findFigure(figures, prefix + program.key + suffix + part);
            // A part that a program has no figure for counts as 0.00 M and not as a dash, as the
            // row exists because another program has it. The value is printed as it stands, so it
            // must already be in millions.
            cells.push_back(format("%.2f M", figure ? figure->value : 0));
        }
        tableRow(out, cells);
    }
    out << "\n";
}

void partsSections(std::ostream &out, const Figures &figures) {
    out << "## Where the start-up instructions go\n\n"
        << "Self cost: the instructions each part of the stack executed in its own code.\n\n";
    // One table for each cache state, with the state in the suffix, as in "/cold/". The frame
    // table further down passes a bare "/" because its keys have no cache state.
    for (const char *cache : CACHE_STATES) {
        partsTable(out, figures, std::string("Part, ") + cache, "startup-part/",
                   std::string("/") + cache + "/", PROGRAMS);
    }
    out << "## Where a frame's instructions go\n\n"
        << "Self cost a frame, as above.\n\n";
    partsTable(out, figures, "Part", "frame-part/", "/", FRAME_PROGRAMS);
}

// The web page beside the hand-written one, where bench/page.py measured them.
void pageSection(std::ostream &out, const Figures &figures) {
    // This one figure stands for the whole set: without it the section is left out entirely,
    // heading included, instead of showing a table with no rows.
    if (!findFigure(figures, "page-bytes/demo")) {
        return;
    }
    const std::string picture = BIG_PICTURES[PAGE_PICTURE].name;
    out << "## The page\n\n"
        << "The demo's web page beside a hand-written WebGL 2 page of the same visible job "
           "(bench/page/index.html: the crate loaded by an `<img>` on one textured quad, a "
           "frame and a counter line per move), in the same headless Chromium in this run, each "
           "served compressed. Page files: every file of each page, raw and each by gzip -9. "
           "First frame: from the navigation's start to the browser's first paint of content, "
           "which is the first frame shown, and to the first frame line, a fresh browser each "
           "time, the pages in turns; the demo prints its line once the frame is swapped to the "
           "screen, a turn of the browser, the hand-written page as soon as it has drawn. At "
           "10 Mbit/s + 40 ms: DevTools' network emulation, a figure beside the targets, whose "
           "bytes are judged on their own. Moves: the renderer's main-thread time (DevTools' "
           "TaskDuration) over the moves, paced at 60 Hz, the median of 3 rounds; DevTools' "
           "console is off meanwhile, as for a user.\n\n"
        << "With the " << picture
        << " of *Big pictures* as the crate in both pages (the demo's page built with it by "
           "scripts/build-web.sh): a fresh browser each run, the pages in turns after a first "
           "pair that fills the server's compressed copies and the page cache. First frame "
           "shown as above; the memory in runs of its own, as reading it so often slows a page "
           "by a few per cent. Renderer memory: that of the renderer process of the page's tab, "
           "found in the browser's process tree by its `--type=renderer` (the browser's spare "
           "renderer turned off, its own interface's renderer left out): its anonymous pages "
           "(Pss_Anon, which splits those shared with its zygote) and its shared-memory pages "
           "whole (RssShmem: what it shares with the browser and the GPU process for the "
           "picture and the GL commands). Chromium's code and files are left out: the same for "
           "every page, and their share moves with every other Chromium on the machine. Peak: "
           "the largest sample, every 10 ms from the navigation to the first frame shown "
           "(VmHWM cannot serve: Chromium resets it as it runs). After: the same, 1 s after a "
           "garbage collection (DevTools' HeapProfiler.collectGarbage) made 5 s after the "
           "first frame: what the page keeps of its peak. The GPU process, where the page's GL "
           "calls are carried out and its texture is held, measured the same way, is a figure "
           "beside the targets.\n\n";
    tableHead(out, {"Figure", "demo's page", "hand-written page", "ratio"});
    // The first of each pair is a key without its ending; the loop adds "/demo" and
    // "/hand-written" to find the two sides. The names for the big picture are built at run time,
    // so they follow PAGE_PICTURE.
    const std::pair<std::string, std::string> rows[] = {
        {"page-bytes", "page files"},
        {"page-bytes-gzip", "page files, gzip -9"},
        {"page-first-frame", "first frame shown after navigation"},
        {"page-first-frame-slow", "the same at 10 Mbit/s + 40 ms"},
        {"page-first-line", "first frame line after navigation"},
        {"page-first-line-slow", "the same at 10 Mbit/s + 40 ms"},
        {"page-moves-early", "moves, main-thread time, early"},
        {"page-moves-late", "moves, main-thread time, after thousands of frames"},
        {"page-big-first-frame", picture + ": first frame shown after navigation"},
        {"page-big-peak-memory", picture + ": peak renderer memory up to the first frame"},
        {"page-big-memory-after", picture + ": renderer memory after the first frame and a "
                                            "garbage collection"},
        {"page-big-gpu-peak-memory", picture + ": peak GPU-process memory up to the first frame"}};
    for (const auto &[key, name] : rows) {
        const Figure *demo = findFigure(figures, key + "/demo");
        const Figure *hand = findFigure(figures, key + "/hand-written");
        // A row needs both sides, as its last cell is their ratio, so a measurement that exists
        // for one page only is dropped. The ratio is demo over hand-written: 300 against 200 gives
        // 1.50, and since every row is a size, a time or an amount of memory, above 1 means the
        // demo costs more.
        if (demo && hand) {
            tableRow(out, {name, describe(*demo), describe(*hand),
                           format("%.2f", demo->value / hand->value)});
        }
    }
    out << "\n";
}

void idleSection(std::ostream &out, const Figures &figures) {
    out << "## Idle and over time\n\n";
    figureTable(out, figures,
                {"idle-cpu/demo", "idle-frames/demo", "rss-warming-up/demo",
                 "rss-before-fifth/demo", "rss-growth/demo", "rss-growth-events/demo"});
}

std::string jsonString(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            quoted += format("\\u%04x", c);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string jsonNumber(double value) {
    // JSON has no way to write infinity or NaN, so a figure without a finite value becomes null.
    // Seventeen significant digits are enough to read back exactly the same double.
    return std::isfinite(value) ? format("%.17g", value) : "null";
}

// The date in UTC, so it does not depend on the machine's time zone and may differ from the local
// date near midnight.
std::string today() {
    char date[32];
    const time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d", gmtime(&now));
    return date;
}

} // namespace

// Joins what the system tells about itself into one line. The model and the release start with a
// fallback text, so a file that cannot be read, or lacks the line, still leaves a complete
// description.
std::string machineDescription(const std::string &renderer) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string model = "unknown CPU";
    for (std::string line; std::getline(cpuinfo, line);) {
        // The file repeats this line for each CPU, so the first one is enough. The 2 skips the
        // colon and the space after it.
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    // The release, since the same machine gives other figures under another one.
    std::ifstream osRelease("/etc/os-release");
    std::string release = "unknown system";
    for (std::string line; std::getline(osRelease, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". The value usually stands in quotes, which are
            // removed wherever they occur.
            release = line.substr(12);
            release.erase(std::remove(release.begin(), release.end(), '"'), release.end());
        }
    }
    // The CPUs this run may use, which may be fewer than the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A pid of 0 asks about the calling thread. If the call fails the count is reported as -1,
    // which cannot be mistaken for a real number of CPUs.
    const int usable =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
    char memory[32];
    // The page size is made a double so that the product cannot overflow a long. For example,
    // 4194304 pages of 4096 bytes divided by 2^30 give "16 GiB"; other sizes are rounded to a
    // whole number.
    snprintf(memory, sizeof memory, "%.0f GiB",
             sysconf(_SC_PHYS_PAGES) * double(sysconf(_SC_PAGESIZE)) / (1 << 30));
    return model + "; " + std::to_string(usable) + " CPUs usable by this run (of " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " online); " + memory + "; " + release +
           "; " + renderer + " on Xvfb";
}

void printFigure(const Figure &figure) {
    printf("%-64s %s\n", ascii(figure.label).c_str(), ascii(describe(figure)).c_str());
    // When the output goes to a pipe or a file it is buffered in blocks; the flush makes each
    // figure appear as soon as it is printed.
    fflush(stdout);
}

void printJudgements(const std::vector<Judgement> &judgements, const Figures &figures) {
    // The widths here and in the loop below must stay the same for the columns to line up. They
    // are minimum widths: a longer text is not cut but pushes the rest of its line to the right.
    printf("\n%-40s %-18s %-34s %s\n", "Target", "Value", "Bound", "Verdict");
    for (const Judgement &judgement : judgements) {
        // As in targetsSection, the judged figure must be present. The terminal shows its key, not
        // its label, and the target's wording without the number it came to.
        const Figure *figure = findFigure(figures, judgement.target.figure);
        printf("%-40s %-18s %-34s %s\n", ascii(figure->key).c_str(),
               ascii(describe(*figure)).c_str(), ascii(wording(judgement.target, figures)).c_str(),
               ascii(verdictText(judgement)).c_str());
    }
    printf("\n%s\n", closingLine(judgements).c_str());
}

void writeMarkdown(const std::string &path, const RunInfo &info, const Figures &figures,
                   const std::vector<Judgement> &judgements) {
    // The whole report is put together in memory, and the file is opened only once every section
    // is done.
    std::ostringstream out;
    // The event counts in the text are frameEvents and twice that, for example 100 and 200. What
    // both runs share, such as start-up, cancels out in their difference, which is why the
    // per-frame figure is worked out from two runs.
    out << "# Benchmark results\n\n"
        << "Machine: " << info.machine << ". Date: " << today() << ".\n\n"
        << "Measured at: " << info.commit
        << (info.commitSubject.empty() ? "" : " (" + info.commitSubject + ")") << ".\n\n"
        << INTRODUCTION
        << "Instructions: counted by valgrind's callgrind with llvmpipe drawing on the calling "
           "thread (LP_NUM_THREADS=0), from exec to the first frame line, then SIGTERM and exit; "
           "per frame, the difference between runs of "
        << info.frameEvents << " and " << 2 * info.frameEvents
        << " pointer events over the difference in frames drawn. The same binary and input "
           "give the same count however busy the machine is, so targets are judged on them. "
           "Wall clock: medians of "
        << info.startupRuns << " start-ups (" << info.textureRuns
        << " for the texture sizes), the programs taken in turns, with their 5th–95th "
           "percentiles; differences within turns with a 90 % bootstrap interval for their "
           "median. Beside its results.md each run writes the figures alone as results.json, "
           "for comparing runs, and every sample as results-samples.json.\n\n";
    // The calls set the order of the report: the verdicts first, then the details behind them. The
    // page section comes last and may add nothing.
    targetsSection(out, figures, judgements);
    comparisonsSection(out, figures);
    startupSection(out, figures);
    framesSection(out, figures);
    memorySection(out, figures);
    textureSection(out, figures);
    bigSection(out, figures);
    partsSections(out, figures);
    idleSection(out, figures);
    pageSection(out, figures);
    std::ofstream file(path);
    file << out.str();
}

void writeJson(const std::string &path, const RunInfo &info, const Figures &figures,
               const std::vector<Judgement> &judgements, JsonContent content) {
    // Chooses between the two files a run writes: with Samples every figure goes in, with its
    // samples; otherwise the figures marked as detail are left out and so are all samples. The
    // targets are written in both cases.
    const bool samples = content == JsonContent::Samples;
    // Filtered before anything is written, so that the loop below knows which figure is the last
    // and needs no comma. The pointers refer into `figures`, which must not change meanwhile.
    // Inside this function the name hides the helper shown().
    std::vector<const Figure *> shown;
    for (const Figure &figure : figures) {
        if (samples || !figure.detail) {
            shown.push_back(&figure);
        }
    }
    std::ofstream out(path);
    out << "{\n  \"machine\": " << jsonString(info.machine)
        << ",\n  \"date\": " << jsonString(today())
        << ",\n  \"commit\": " << jsonString(info.commit) << ",\n  \"figures\": [\n";
    // Counts by index because JSON allows no comma after the last element. The list may be empty,
    // which leaves a valid empty array.
    for (size_t i = 0; i < shown.size(); ++i) {
        const Figure &figure = *shown[i];
        out << "    {\"key\": " << jsonString(figure.key)
            << ", \"label\": " << jsonString(figure.label)
            << ", \"unit\": " << jsonString(figure.unit)
            << ", \"value\": " << jsonNumber(figure.value);
        if (samples) {
            out << ", \"samples\": [";
            for (size_t s = 0; s < figure.samples.size(); ++s) {
                out << (s ? ", " : "") << jsonNumber(figure.samples[s]);
            }
            // The paired mark is written only where it is true, so a reader of the file must take
            // its absence as false.
            out << "]" << (figure.paired ? ", \"paired\": true" : "");
        }
        out << "}" << (i + 1 < shown.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"targets\": [\n";
    // Each target carries its own bound and value, so a reader can check the verdict without
    // looking the figure up. The reason is written as it stands, for met targets too.
    for (size_t i = 0; i < judgements.size(); ++i) {
        const Judgement &judgement = judgements[i];
        out << "    {\"figure\": " << jsonString(judgement.target.figure)
            << ", \"target\": " << jsonString(wording(judgement.target, figures))
            << ", \"bound\": " << jsonNumber(judgement.bound)
            << ", \"value\": " << jsonNumber(judgement.value)
            << ", \"met\": " << (judgement.met ? "true" : "false")
            << ", \"why\": " << jsonString(judgement.why) << "}"
            << (i + 1 < judgements.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
}
