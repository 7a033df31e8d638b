// report: the run's figures and judgements on the terminal, as Markdown and as JSON. The
// Markdown's prose is made from this run's figures, so it says only what they show.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <unistd.h>

#include "statistics.h"

namespace {

struct Column {
    const char *key, *name;
};

// The programs side by side, in the order the report shows them.
const Column PROGRAMS[] = {{"floor", "floor"},
                           {"straightforward", "straightforward"},
                           {"job-floor", "job floor"},
                           {"demo", "demo"}};
const char *CACHE_STATES[] = {"cold", "warm"};
const char *TEXTURE_SIDES[] = {"256", "1024", "4096"};

// The terminal gets plain ASCII, so that padding by bytes lines the columns up.
std::string ascii(std::string text) {
    const std::pair<const char *, const char *> swaps[] = {
        {"²", "^2"}, {"−", "-"}, {"–", "-"}, {"→", "->"}, {"×", "x"}, {"≤", "<="}, {"≥", ">="}};
    for (const auto &[from, to] : swaps) {
        for (size_t at; (at = text.find(from)) != std::string::npos;) {
            text.replace(at, strlen(from), to);
        }
    }
    return text;
}

std::string shown(const Figures &figures, const std::string &key) {
    const Figure *figure = findFigure(figures, key);
    return figure ? describe(*figure) : "—";
}

std::string millions(double value) {
    return format("%.2f M", value);
}

std::string kib(double value) {
    return format("%.0f KiB", value);
}

std::string verdictText(const Judgement &judgement) {
    return judgement.met ? "meets" : "MISSES: " + judgement.why;
}

std::string closingLine(const std::vector<Judgement> &judgements) {
    const long met = std::count_if(judgements.begin(), judgements.end(),
                                   [](const Judgement &judgement) { return judgement.met; });
    return std::to_string(met) + " of " + std::to_string(judgements.size()) + " targets met.";
}

std::string spansZeroNote(const Figure *difference) {
    if (!difference || difference->samples.size() < 2) {
        return "";
    }
    const Interval ci = medianInterval(difference->samples);
    return ci.low <= 0 && ci.high >= 0 ? " (within noise)" : "";
}

// ---- the Markdown's sections ----

void targetsSection(std::ostream &out, const Figures &figures,
                    const std::vector<Judgement> &judgements) {
    out << "## Targets\n\n| Figure | Value | Target | Aim | Verdict |\n|---|---|---|---|---|\n";
    for (const Judgement &judgement : judgements) {
        const Figure *figure = findFigure(figures, judgement.target.figure);
        out << "| " << figure->label << " | " << describe(*figure) << " | "
            << wording(judgement.target, figures) << " (here "
            << format(numberFormat(figure->unit), judgement.bound) << " " << figure->unit << ") | "
            << judgement.target.aim << " | " << verdictText(judgement) << " |\n";
    }
    out << "\n" << closingLine(judgements) << "\n\n";
}

void startupSection(std::ostream &out, const Figures &figures) {
    out << "## Start-up, to the first frame\n\n"
        << "| Program | instructions, cold | instructions, warm | of which GLX set-up, cold | "
           "of which GLX set-up, warm | wall clock, cold | wall clock, warm |\n"
        << "|---|---|---|---|---|---|---|\n";
    for (const Column &program : PROGRAMS) {
        const std::string key = program.key;
        out << "| " << program.name;
        for (const char *figure :
             {"startup-instructions/", "startup-glx-setup/", "startup-time/"}) {
            for (const char *cache : CACHE_STATES) {
                out << " | " << shown(figures, figure + key + "/" + cache);
            }
        }
        out << " |\n";
    }
    for (const Column &program : PROGRAMS) {
        if (std::string(program.key) == "demo") {
            continue;
        }
        const std::string key = "startup-time-difference/" + std::string(program.key) + "/";
        out << "| demo − " << program.name << " in each turn |  |  |  |  | "
            << shown(figures, key + "cold") << " | " << shown(figures, key + "warm") << " |\n";
    }
    out << "\n"
        << "GLX set-up: the instructions inside glXChooseVisual and glXCreateContext, which SDL's "
           "X11 driver calls unless it is asked for EGL alone.\n\n";
}

void framesSection(std::ostream &out, const Figures &figures) {
    out << "## Frames, in the middle of a backlog of events\n\n"
        << "| Program | instructions per frame | wall clock per frame | frames per second |\n"
        << "|---|---|---|---|\n";
    for (const Column &program : PROGRAMS) {
        const std::string key = program.key;
        out << "| " << program.name << " | " << shown(figures, "frame-instructions/" + key) << " | "
            << shown(figures, "frame-time/" + key) << " | "
            << shown(figures, "frames-per-second/" + key) << " |\n";
    }
    out << "\n";
}

// The mappings in which `program` holds the most more resident memory than `other`.
std::string largestResidentExcesses(const Figures &figures, const std::string &program,
                                    const std::string &other, const std::string &cache) {
    const std::string prefix = "resident/" + program + "/" + cache + "/";
    const std::string otherPrefix = "resident/" + other + "/" + cache + "/";
    std::vector<std::pair<double, std::string>> excesses;
    for (const Figure &figure : figures) {
        if (figure.key.rfind(prefix, 0) == 0) {
            const std::string mapping = figure.key.substr(prefix.size());
            const Figure *theirs = findFigure(figures, otherPrefix + mapping);
            excesses.emplace_back(figure.value - (theirs ? theirs->value : 0),
                                  mapping.substr(mapping.rfind('/') + 1));
        }
    }
    std::sort(excesses.rbegin(), excesses.rend());
    std::string text;
    for (size_t i = 0; i < excesses.size() && i < 3 && excesses[i].first > 0; ++i) {
        text += (text.empty() ? "" : ", ") + excesses[i].second + " " +
                format("%+.0f KiB", excesses[i].first);
    }
    return text.empty() ? "none" : text;
}

void memorySection(std::ostream &out, const Figures &figures) {
    out << "## Memory\n\n| Program | peak RSS, cold | peak RSS, warm |\n|---|---|---|\n";
    for (const Column &program : PROGRAMS) {
        const std::string key = program.key;
        out << "| " << program.name << " | " << shown(figures, "peak-rss/" + key + "/cold") << " | "
            << shown(figures, "peak-rss/" + key + "/warm") << " |\n";
    }
    out << "| the demo with the job floor's shaders | "
        << shown(figures, "peak-rss/demo-least-lighting/cold") << " | "
        << shown(figures, "peak-rss/demo-least-lighting/warm") << " |\n";
    out << "| the first IMG_Load of the crate in a process | " << shown(figures, "rss-first-decode")
        << " |  |\n\n";
}

void textureSection(std::ostream &out, const Figures &figures) {
    out << "## Start-up against texture size\n\n"
        << "| Picture | IMG_Load | glTexImage2D | start-up − floor, cold | start-up − floor, "
           "warm |\n|---|---|---|---|---|\n";
    for (const char *side : TEXTURE_SIDES) {
        const std::string s = side;
        out << "| " << s << "² RGBA, wall clock | " << shown(figures, "img-load-time/" + s) << " | "
            << shown(figures, "upload-time/" + s) << " | "
            << shown(figures, "startup-beyond-floor-time/" + s + "/cold") << " | "
            << shown(figures, "startup-beyond-floor-time/" + s + "/warm") << " |\n"
            << "| " << s << "² RGBA, instructions | "
            << shown(figures, "img-load-instructions/" + s) << " | "
            << shown(figures, "upload-instructions/" + s) << " | "
            << shown(figures, "startup-beyond-floor/" + s + "/cold") << " | "
            << shown(figures, "startup-beyond-floor/" + s + "/warm") << " |\n";
    }
    out << "\n";
}

void partsSection(std::ostream &out, const Figures &figures) {
    out << "## Where the start-up instructions go\n\n"
        << "Self cost: the instructions each part of the stack executed in its own code.\n\n";
    for (const char *cache : CACHE_STATES) {
        std::map<std::string, bool> parts;
        for (const Figure &figure : figures) {
            for (const Column &program : PROGRAMS) {
                const std::string prefix =
                    "startup-part/" + std::string(program.key) + "/" + cache + "/";
                if (figure.key.rfind(prefix, 0) == 0) {
                    parts[figure.key.substr(prefix.size())] = true;
                }
            }
        }
        out << "| Part, " << cache << " |";
        for (const Column &program : PROGRAMS) {
            out << " " << program.name << " |";
        }
        out << "\n|---|---|---|---|---|\n";
        for (const auto &entry : parts) {
            out << "| " << entry.first << " |";
            for (const Column &program : PROGRAMS) {
                const Figure *figure =
                    findFigure(figures, "startup-part/" + std::string(program.key) + "/" + cache +
                                            "/" + entry.first);
                out << " " << millions(figure ? figure->value : 0) << " |";
            }
            out << "\n";
        }
        out << "\n";
    }
}

// ---- the prose, from the figures ----

std::string ratio(double value, double reference) {
    return format("%.3f", value / reference);
}

void readingSection(std::ostream &out, const Figures &figures) {
    auto value = [&](const std::string &key) { return valueOf(figures, key); };
    out << "## Reading the figures\n\n";
    for (const char *cache : CACHE_STATES) {
        const std::string c = cache;
        const double demo = value("startup-instructions/demo/" + c);
        const double peer = value("startup-instructions/straightforward/" + c);
        const double job = value("startup-instructions/job-floor/" + c);
        const auto [peerPart, peerExcess] =
            largestExcess(figures, "startup-part/straightforward/" + c + "/",
                          "startup-part/job-floor/" + c + "/");
        const auto [demoPart, demoExcess] = largestExcess(figures, "startup-part/demo/" + c + "/",
                                                          "startup-part/job-floor/" + c + "/");
        out << "- **Start-up, " << c << " cache**: the demo executed " << millions(demo) << ", "
            << ratio(demo, peer) << " × the straightforward program's " << millions(peer) << " and "
            << ratio(demo, job) << " × the job floor's " << millions(job) << ". ";
        out << "The straightforward program spent "
            << millions(value("startup-glx-setup/straightforward/" + c))
            << " inside SDL's GLX set-up, the job floor "
            << millions(value("startup-glx-setup/job-floor/" + c)) << " and the demo "
            << millions(value("startup-glx-setup/demo/" + c)) << ". ";
        if (!peerPart.empty()) {
            out << "The straightforward program's largest excess over the job floor is in the "
                << peerPart << " part, " << millions(peerExcess) << ". ";
        }
        if (!demoPart.empty()) {
            out << "The demo's largest excess over the job floor is in the " << demoPart
                << " part, " << millions(demoExcess) << ".";
        } else {
            out << "No part of the demo's start-up costs more than the job floor's.";
        }
        out << " In wall-clock time the demo took " << shown(figures, "startup-time/demo/" + c)
            << "; demo − job floor in each turn "
            << shown(figures, "startup-time-difference/job-floor/" + c)
            << spansZeroNote(findFigure(figures, "startup-time-difference/job-floor/" + c))
            << ".\n";
    }
    {
        const double cold = value("startup-instructions/demo/cold");
        const double warm = value("startup-instructions/demo/warm");
        out << "- **The warm cache** saves the demo " << millions(cold - warm) << " ("
            << format("%.0f", 100 * (cold - warm) / cold) << " %) of its cold start-up.\n";
    }
    {
        const double demo = value("frame-instructions/demo");
        const double job = value("frame-instructions/job-floor");
        const double peer = value("frame-instructions/straightforward");
        const auto [part, excess] =
            largestExcess(figures, "frame-part/demo/", "frame-part/job-floor/");
        out << "- **A frame** cost the demo " << millions(demo) << ", " << ratio(demo, job)
            << " × the job floor's " << millions(job)
            << "; the straightforward program's pass-through shaders took " << millions(peer)
            << ". ";
        if (!part.empty()) {
            out << "The demo's largest excess per frame is in the " << part << " part, "
                << millions(excess) << ".";
        }
        out << " In wall-clock time a frame took " << shown(figures, "frame-time/demo")
            << " for the demo and " << shown(figures, "frame-time/job-floor")
            << " for the job floor, the 10 ms pause included.\n";
    }
    for (const char *cache : CACHE_STATES) {
        const std::string c = cache;
        const double demo = value("peak-rss/demo/" + c), job = value("peak-rss/job-floor/" + c);
        const double peer = value("peak-rss/straightforward/" + c);
        const MemorySplit split = memorySplit(figures, c);
        out << "- **Peak RSS**, " << c << ": the demo " << kib(demo) << ", the job floor "
            << kib(job) << " (demo " << format("%+.0f KiB", demo - job)
            << "), the straightforward program " << kib(peer) << " (demo "
            << format("%+.0f KiB", demo - peer) << "). The demo with the job floor's shaders "
            << kib(value("peak-rss/demo-least-lighting/" + c)) << " ("
            << format("%+.0f KiB", split.program)
            << " over the job floor, so the demo's own shaders add "
            << format("%+.0f KiB", split.shaders) << ")."
            << " After the first frame the demo holds most more than the job floor in: "
            << largestResidentExcesses(figures, "demo", "job-floor", c)
            << "; the straightforward program more than the job floor in: "
            << largestResidentExcesses(figures, "straightforward", "job-floor", c) << ".\n";
    }
    out << "- **Texture size**: the demo's start-up beyond the floor's, cold, was";
    for (const char *side : TEXTURE_SIDES) {
        const std::string s = side;
        const double decode = value("img-load-instructions/" + s);
        out << (s == "256" ? " " : ", ")
            << ratio(value("startup-beyond-floor/" + s + "/cold"), decode) << " × IMG_Load for "
            << s << "² (glTexImage2D's copy " << ratio(value("upload-instructions/" + s), decode)
            << " × IMG_Load)";
    }
    out << ".\n";
    out << "- **Idle**: over 5 s without input the demo used "
        << format("%.3f ms", value("idle-cpu/demo")) << " of CPU and drew "
        << format("%.0f", value("idle-frames/demo")) << " frames.\n";
    out << "- **Over time**: RSS grew " << kib(value("rss-warming-up/demo")) << " from 100 to "
        << format("%.0f", value("rss-growth-events/demo")) << " events of the first backlog and "
        << kib(value("rss-growth/demo")) << " over the fifth.\n";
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
    return std::isfinite(value) ? format("%.17g", value) : "null";
}

std::string today() {
    char date[32];
    const time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d", gmtime(&now));
    return date;
}

} // namespace

std::string machineDescription(const std::string &renderer) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string model = "unknown CPU";
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    // The CPUs this run may use, which may be fewer than the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int usable =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
    char memory[32];
    snprintf(memory, sizeof memory, "%.0f GiB",
             sysconf(_SC_PHYS_PAGES) * double(sysconf(_SC_PAGESIZE)) / (1 << 30));
    return model + "; " + std::to_string(usable) + " CPUs usable by this run (of " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " online); " + memory + "; " + renderer +
           " on Xvfb";
}

void printFigure(const Figure &figure) {
    printf("%-64s %s\n", ascii(figure.label).c_str(), ascii(describe(figure)).c_str());
    fflush(stdout);
}

void printJudgements(const std::vector<Judgement> &judgements, const Figures &figures) {
    printf("\n%-40s %-18s %-34s %s\n", "Target", "Value", "Bound", "Verdict");
    for (const Judgement &judgement : judgements) {
        const Figure *figure = findFigure(figures, judgement.target.figure);
        printf("%-40s %-18s %-34s %s\n", ascii(figure->key).c_str(),
               ascii(describe(*figure)).c_str(), ascii(wording(judgement.target, figures)).c_str(),
               ascii(verdictText(judgement)).c_str());
    }
    printf("\n%s\n", closingLine(judgements).c_str());
}

void writeMarkdown(const std::string &path, const RunInfo &info, const Figures &figures,
                   const std::vector<Judgement> &judgements) {
    std::ostringstream out;
    out << "# Benchmark results\n\n"
        << "Machine: " << info.machine << ". Date: " << today() << ".\n\n"
        << "Programs: *floor* is the stack's own start-up (SDL, EGL, a window, a context, an "
           "untextured quad); *straightforward* does the demo's whole job the plain way "
           "(pass-through shaders from the files, IMG_Load and glTexImage2D, one textured quad "
           "per event) without asking SDL for EGL alone; *job floor* is the same with EGL alone "
           "and the plainest lighting (the texel times min(CurrentRealTime, 1.0), which leaves it "
           "as it is). "
           "*Cold*: Mesa's shader cache off; *warm*: a private cache filled by earlier runs.\n\n"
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
           "median. The samples are in the JSON file beside this one.\n\n";
    targetsSection(out, figures, judgements);
    startupSection(out, figures);
    framesSection(out, figures);
    memorySection(out, figures);
    textureSection(out, figures);
    partsSection(out, figures);
    readingSection(out, figures);
    std::ofstream file(path);
    file << out.str();
}

void writeJson(const std::string &path, const RunInfo &info, const Figures &figures,
               const std::vector<Judgement> &judgements) {
    std::ofstream out(path);
    out << "{\n  \"machine\": " << jsonString(info.machine)
        << ",\n  \"date\": " << jsonString(today()) << ",\n  \"figures\": [\n";
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figure &figure = figures[i];
        out << "    {\"key\": " << jsonString(figure.key)
            << ", \"label\": " << jsonString(figure.label)
            << ", \"unit\": " << jsonString(figure.unit)
            << ", \"value\": " << jsonNumber(figure.value) << ", \"samples\": [";
        for (size_t s = 0; s < figure.samples.size(); ++s) {
            out << (s ? ", " : "") << jsonNumber(figure.samples[s]);
        }
        out << "]" << (figure.paired ? ", \"paired\": true" : "") << "}"
            << (i + 1 < figures.size() ? "," : "") << "\n";
    }
    out << "  ],\n  \"targets\": [\n";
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
