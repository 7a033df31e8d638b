// bench: measures the demo against three programs on the same machine in the same run: the
// floor (the stack's own start-up), a straightforward program doing the demo's whole job
// (the peer), and the job floor (that job with EGL alone and the plainest lighting); and
// the demo's program with other shaders, to tell its own costs from its shaders'. It judges
// the demo's targets and writes the figures as Markdown and as JSON, and their samples as
// JSON beside them.
// Usage:
//   bench DEMO FLOOR STRAIGHTFORWARD JOB-FLOOR UPLOAD-ONCE DATA-DIR WORK-DIR PICTURES
//         RESULTS.md [PAGE]
//   bench --page-picture PICTURES
// PICTURES: a folder that keeps the big pictures between runs, as they take a while to make.
// --page-picture: prints the path of the big picture the web page is measured on too
// (bench/page.py, before this benchmark runs), made there first where it is not yet.
// PAGE: the web page's figures, as bench/page.py writes them, for the report and targets.
// BENCH_COMMIT and BENCH_COMMIT_SUBJECT in the environment: the tree's commit, for the report.
// Needs an X server in DISPLAY, xdotool, valgrind, cjpeg, and a screen on which the window's
// centre lies at the screen's centre (no window manager).
#include <GLES3/gl3.h>
#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "callgrind.h"
#include "figures.h"
#include "files.h"
#include "measure.h"
#include "offscreen_gl.h"
#include "pictures.h"
#include "report.h"
#include "targets.h"

namespace {

const int STARTUP_RUNS = 21;
const int TEXTURE_RUNS = 9;
const int FRAME_EVENTS = 10;
const int MEMORY_RUNS = 7;
const int TEXTURE_SIZES[] = {256, 1024, 4096};
const Cache CACHES[] = {Cache::Cold, Cache::Warm};
// A first frame under callgrind with a picture of 4096² takes some 90 s here.
const double PICTURE_GUARD_SECONDS = 300;

// The shaders the other programs are given, in bench/shaders/.
const std::string SHADERS = BENCH_SHADERS;

struct Run {
    Figures figures;
    std::string cacheRoot; // each program's warm shader cache in a folder below
    std::string work;
};

void add(Run &run, Figure figure) {
    printFigure(figure);
    run.figures.push_back(std::move(figure));
}

std::string folder(const std::string &path) {
    mkdir(path.c_str(), 0755);
    return path;
}

void copyOrFail(const std::string &from, const std::string &to) {
    if (!copyWholeFile(from, to)) {
        fail("can't copy " + from + " to " + to);
    }
}

// A folder holding the crate and the given shaders, for `binary` to run in.
Program withShaders(const Run &run, const std::string &key, const std::string &name,
                    const std::string &binary, const std::string &data, const char *vert,
                    const char *frag) {
    const std::string dir = folder(run.work + "/" + key);
    copyOrFail(data + "/crate1_diffuse.png", dir + "/crate1_diffuse.png");
    copyOrFail(SHADERS + "/" + vert, dir + "/Texture.vert");
    copyOrFail(SHADERS + "/" + frag, dir + "/Texture.frag");
    return {key, name, binary, dir};
}

std::vector<double> inMs(const std::vector<double> &seconds) {
    std::vector<double> ms;
    for (double value : seconds) {
        ms.push_back(value * 1000);
    }
    return ms;
}

// Start-ups of all the programs taken in turns, so that a slow spell of the machine weighs
// on each alike, for each state of the shader cache.
void measureStartupTimes(Run &run, const std::vector<Program> &programs) {
    for (Cache cache : CACHES) {
        std::vector<std::vector<double>> seconds(programs.size()), cpu(programs.size());
        for (int i = 0; i < STARTUP_RUNS; ++i) {
            for (size_t p = 0; p < programs.size(); ++p) {
                const Startup startup = startUp(
                    programs[p], cacheEnvironment(run.cacheRoot, programs[p], cache), false);
                if (!startup.drawn) {
                    fail(programs[p].name + " drew no frame in " + programs[p].dir);
                }
                seconds[p].push_back(startup.seconds);
                cpu[p].push_back(startup.cpuSeconds);
            }
        }
        const std::string state = cacheName(cache);
        for (size_t p = 0; p < programs.size(); ++p) {
            add(run,
                sampled("startup-time/" + programs[p].key + "/" + state,
                        "start-up, " + programs[p].name + ", " + state, "ms", inMs(seconds[p])));
            add(run, sampled("startup-cpu/" + programs[p].key + "/" + state,
                             "CPU time of the tree, start-up and exit, " + programs[p].name + ", " +
                                 state,
                             "ms", inMs(cpu[p])));
        }
        // The demo is the last one; its difference from each of the others, pair by pair.
        const std::vector<double> &demo = seconds.back();
        for (size_t p = 0; p + 1 < programs.size(); ++p) {
            std::vector<double> difference;
            for (size_t i = 0; i < demo.size(); ++i) {
                difference.push_back(demo[i] - seconds[p][i]);
            }
            add(run, sampled("startup-time-difference/" + programs[p].key + "/" + state,
                             "start-up, demo − " + programs[p].name + " in each turn, " + state,
                             "ms", inMs(difference), true));
        }
    }
}

void addParts(Run &run, const std::string &prefix, const std::map<std::string, double> &parts,
              double divisor = 1) {
    for (const auto &[part, instructions] : parts) {
        run.figures.push_back(single(prefix + part, part, "M", instructions / divisor / 1e6));
    }
}

void measureStartupInstructions(Run &run, const std::vector<Program> &programs) {
    for (Cache cache : CACHES) {
        const std::string state = cacheName(cache);
        for (const Program &program : programs) {
            const std::string name = program.key + "/" + state;
            const Count count =
                countInstructions(program, cacheEnvironment(run.cacheRoot, program, cache), 0,
                                  run.work + "/callgrind-startup-" + program.key + "-" + state);
            add(run, single("startup-instructions/" + name,
                            "start-up in instructions, " + program.name + ", " + state, "M",
                            count.instructions / 1e6));
            add(run, single("startup-processes/" + name,
                            "processes counted, " + program.name + ", " + state, "processes",
                            double(count.processes)));
            add(run, single("startup-glx-setup/" + name,
                            "of which SDL's GLX set-up (glXChooseVisual, glXCreateContext), " +
                                program.name + ", " + state,
                            "M", count.glxSetup / 1e6));
            addParts(run, "startup-part/" + name + "/", count.parts);
        }
    }
}

// Instructions per frame: the difference between runs of n and 2n events over the
// difference in frames drawn, so that start-up and the quit cancel out.
void measureFrameInstructions(Run &run, const std::vector<Program> &programs) {
    for (const Program &program : programs) {
        const std::vector<std::string> env = cacheEnvironment(run.cacheRoot, program, Cache::Warm);
        const std::string profile = run.work + "/callgrind-frames-" + program.key;
        const Count some = countInstructions(program, env, FRAME_EVENTS, profile + "-some");
        const Count more = countInstructions(program, env, 2 * FRAME_EVENTS, profile + "-more");
        const double frames = more.lines - some.lines;
        add(run,
            single("frame-instructions/" + program.key, "instructions per frame, " + program.name,
                   "M", (more.instructions - some.instructions) / frames / 1e6));
        std::map<std::string, double> parts = more.parts;
        for (const auto &[part, instructions] : some.parts) {
            parts[part] -= instructions;
        }
        addParts(run, "frame-part/" + program.key + "/", parts, frames);
    }
}

void measureFrameService(Run &run, const std::vector<Program> &programs) {
    for (const Program &program : programs) {
        const Service service =
            frameService(program, cacheEnvironment(run.cacheRoot, program, Cache::Warm));
        add(run, sampled("frame-time/" + program.key, "frame service, " + program.name, "ms",
                         inMs(service.frameSeconds)));
        add(run, single("frames-per-second/" + program.key, "frames per second, " + program.name,
                        "frames/s", service.framesPerSecond));
    }
}

// Peak memory, the programs taken in turns; the median of several runs, since the pages of
// the shared libraries that faulting brings in differ a little from run to run.
void measureMemory(Run &run, const std::vector<Program> &programs) {
    for (Cache cache : CACHES) {
        const std::string state = cacheName(cache);
        std::vector<std::vector<double>> peaks(programs.size()), trees(programs.size()),
            shared(programs.size());
        std::vector<Memory> last(programs.size());
        for (int i = 0; i < MEMORY_RUNS; ++i) {
            for (size_t p = 0; p < programs.size(); ++p) {
                last[p] = memoryAfterFirstFrame(
                    programs[p], cacheEnvironment(run.cacheRoot, programs[p], cache));
                peaks[p].push_back(double(last[p].peakKiB));
                trees[p].push_back(double(last[p].treePeak.totalKiB));
                shared[p].push_back(double(last[p].treePeak.sharedFilesKiB));
            }
        }
        for (size_t p = 0; p < programs.size(); ++p) {
            const std::string key = programs[p].key + "/" + state;
            add(run, sampled("peak-rss/" + key, "peak RSS, " + programs[p].name + ", " + state,
                             "KiB", peaks[p]));
            add(run, sampled("peak-tree/" + key,
                             "peak memory of the tree (Pss + shared memory), " + programs[p].name +
                                 ", " + state,
                             "KiB", trees[p]));
            add(run, sampled("peak-tree-shared/" + key,
                             "of which shared-memory files, " + programs[p].name + ", " + state,
                             "KiB", shared[p]));
            for (const auto &[mapping, kib] : last[p].residentKiB) {
                Figure resident =
                    single("resident/" + key + "/" + mapping, mapping, "KiB", double(kib));
                resident.detail = true;
                run.figures.push_back(std::move(resident));
            }
        }
    }
}

// The demo's start-up beyond the floor's against decoding the picture alone, and against
// the driver's copy of its pixels, for pictures of growing size.
void measureTextureSizes(Run &run, const Program &floor, const Program &demo,
                         const std::string &uploadOnce, const std::string &data) {
    bool countsDrawn = true;
    for (int size : TEXTURE_SIZES) {
        const std::string side = std::to_string(size);
        Program sized = demo;
        sized.dir = folder(run.work + "/texture-" + side);
        copyOrFail(data + "/Texture.vert", sized.dir + "/Texture.vert");
        copyOrFail(data + "/Texture.frag", sized.dir + "/Texture.frag");
        const std::string image = sized.dir + "/crate1_diffuse.png";
        writeTexture(image, size);
        // The driver's code for sampling depends on the texture's format: cached apart.
        sized.key = "demo-" + side;
        startupSeconds(sized, cacheEnvironment(run.cacheRoot, sized, Cache::Warm));
        // A demo that gives up on the picture, or hangs, under callgrind's slowness is news,
        // not the end of the run: its figures are missing (NaN), and so its targets missed,
        // and it is not tried again on a larger picture.
        Count filling;
        countsDrawn = countsDrawn && tryCountInstructions(
                                         sized, cacheEnvironment(run.cacheRoot, sized, Cache::Warm),
                                         0, run.cacheRoot + "/" + sized.key + "-filling", &filling,
                                         PICTURE_GUARD_SECONDS);

        const std::string name = side + "² RGBA";
        add(run, sampled("img-load-time/" + side, "IMG_Load alone, " + name, "ms",
                         inMs(imgLoadTimes(image, TEXTURE_RUNS))));
        add(run, sampled("upload-time/" + side, "glTexImage2D alone, " + name, "ms",
                         inMs(uploadTimes(image, TEXTURE_RUNS))));
        const std::string profile = run.work + "/callgrind-upload-" + side;
        add(run,
            single("img-load-instructions/" + side, "IMG_Load alone in instructions, " + name, "M",
                   instructionsInside(uploadOnce, "IMG_Load", image, profile + "-decode") / 1e6));
        add(run,
            single("upload-instructions/" + side, "glTexImage2D alone in instructions, " + name,
                   "M",
                   instructionsInside(uploadOnce, "uploadOnce", image, profile + "-copy") / 1e6));
        for (Cache cache : CACHES) {
            const std::string state = cacheName(cache);
            std::vector<double> beyond;
            for (int i = 0; i < TEXTURE_RUNS; ++i) {
                const double floorSeconds =
                    startupSeconds(floor, cacheEnvironment(run.cacheRoot, floor, cache));
                beyond.push_back(
                    startupSeconds(sized, cacheEnvironment(run.cacheRoot, sized, cache)) -
                    floorSeconds);
            }
            add(run, sampled("startup-beyond-floor-time/" + side + "/" + state,
                             "start-up − floor in each turn, " + name + ", " + state, "ms",
                             inMs(beyond), true));
            Count count;
            const bool drawn =
                countsDrawn &&
                tryCountInstructions(sized, cacheEnvironment(run.cacheRoot, sized, cache), 0,
                                     run.work + "/callgrind-texture-" + side + "-" + state, &count,
                                     PICTURE_GUARD_SECONDS);
            countsDrawn = drawn;
            add(run, single("startup-beyond-floor/" + side + "/" + state,
                            "start-up − floor in instructions, " + name + ", " + state, "M",
                            drawn ? count.instructions / 1e6 -
                                        valueOf(run.figures, "startup-instructions/floor/" + state)
                                  : NAN));
        }
    }
}

// The big pictures of photographic character, each in the demo and in the in-process
// reference (the job floor: the demo's start-up, IMG_Load and one glTexImage2D in its own
// process), taken in turns after one pair that warms the shader cache and the page cache.
// Fewer turns for the largest, whose start-up takes seconds.
int bigRuns(const BigPicture &picture) {
    return picture.side >= 16384 ? 3 : 5;
}

// The last line the program wrote on its standard error: why it drew nothing.
std::string lastLine(const std::string &path) {
    std::string contents;
    readWholeFile(path, &contents);
    while (!contents.empty() && contents.back() == '\n') {
        contents.pop_back();
    }
    return contents.substr(contents.rfind('\n') + 1);
}

std::vector<double> inMiB(const std::vector<double> &kib) {
    std::vector<double> mib;
    for (double value : kib) {
        mib.push_back(value / 1024);
    }
    return mib;
}

// The program with its shaders and the picture as its crate, linked where it can be,
// copied where not.
Program withPicture(const Run &run, const Program &base, const std::string &key,
                    const std::string &picture) {
    Program program = base;
    program.key = key;
    program.dir = folder(run.work + "/" + key);
    for (const char *shader : {"/Texture.vert", "/Texture.frag"}) {
        copyOrFail(base.dir + shader, program.dir + shader);
    }
    const std::string crate = program.dir + "/crate1_diffuse.png";
    if (link(picture.c_str(), crate.c_str()) != 0) {
        copyOrFail(picture, crate);
    }
    return program;
}

void measureBigPicture(Run &run, const BigPicture &big, const std::string &path,
                       const Program &reference, const Program &demo) {
    const std::string key = big.key, name = big.name;
    const int runs = bigRuns(big);
    struct stat file;
    stat(path.c_str(), &file);
    add(run, single("big-file/" + key, "file, " + name, "MB", double(file.st_size) / 1e6));
    const Phases phases = decodeAndUpload(path, 2);
    add(run, sampled("big-decode-time/" + key, "IMG_Load alone, " + name, "ms",
                     inMs(phases.decodeSeconds)));
    add(run, sampled("big-upload-time/" + key, "glTexImage2D alone, " + name, "ms",
                     inMs(phases.uploadSeconds)));

    const std::vector<Program> programs = {reference, demo};
    std::vector<std::vector<double>> seconds(2), peaks(2), shared(2), cpu(2);
    std::vector<int> processes(2), drawn(2);
    std::vector<std::string> why(2);
    for (int i = -1; i < runs; ++i) {
        for (size_t p = 0; p < programs.size(); ++p) {
            if (!why[p].empty()) {
                continue; // gave up once: not tried again
            }
            const std::string errors = run.work + "/" + programs[p].key + ".stderr";
            const Startup startup =
                startUp(programs[p], cacheEnvironment(run.cacheRoot, programs[p], Cache::Warm),
                        true, errors, PICTURE_GUARD_SECONDS);
            if (!startup.drawn) {
                why[p] = lastLine(errors);
                why[p] = why[p].empty() ? "no frame and no line" : why[p];
                continue;
            }
            if (i < 0) {
                continue; // the warming pair
            }
            ++drawn[p];
            seconds[p].push_back(startup.seconds);
            peaks[p].push_back(double(startup.peak.totalKiB));
            shared[p].push_back(double(startup.peak.sharedFilesKiB));
            cpu[p].push_back(startup.cpuSeconds);
            processes[p] = std::max(processes[p], startup.peak.processes);
        }
    }
    const char *who[] = {"reference", "demo"};
    for (size_t p = 0; p < programs.size(); ++p) {
        const std::string suffix = std::string(who[p]) + "/" + key;
        const std::string label = ", " + name + ", " + who[p];
        add(run, single("big-drawn/" + suffix, "runs drawn of " + std::to_string(runs) + label,
                        "runs", double(drawn[p])));
        if (drawn[p] == 0) {
            // NaN: the figures and the targets on them show it missing.
            for (const char *figure : {"big-time/", "big-memory/", "big-shared/", "big-cpu/"}) {
                add(run, single(figure + suffix, "drew nothing: " + why[p], "", NAN));
            }
            continue;
        }
        add(run, sampled("big-time/" + suffix, "first frame" + label, "ms", inMs(seconds[p])));
        add(run, sampled("big-memory/" + suffix, "peak memory of the tree" + label, "MiB",
                         inMiB(peaks[p])));
        add(run, sampled("big-shared/" + suffix, "of which shared-memory files" + label, "MiB",
                         inMiB(shared[p])));
        add(run, sampled("big-cpu/" + suffix, "CPU time of the tree" + label, "ms", inMs(cpu[p])));
        add(run, single("big-processes/" + suffix, "processes at the peak" + label, "processes",
                        double(processes[p])));
    }
}

void measureBigPictures(Run &run, const Program &reference, const Program &demo,
                        const std::string &pictures) {
    for (const BigPicture &big : BIG_PICTURES) {
        const std::string key = big.key;
        const std::string path = cachedPicture(pictures, big);
        measureBigPicture(run, big, path, withPicture(run, reference, "reference-" + key, path),
                          withPicture(run, demo, "demo-" + key, path));
    }
}

void measureIdleAndGrowth(Run &run, const Program &demo) {
    const Idle idle = idleCost(demo);
    add(run, single("idle-cpu/demo", "CPU time over 5 s without input, demo", "ms", idle.cpuMs));
    add(run, single("idle-frames/demo", "frames drawn over 5 s without input, demo", "frames",
                    double(idle.frames)));
    const Growth growth = growthOverBacklogs(demo);
    const std::string events = std::to_string(growth.events);
    add(run, single("rss-warming-up/demo", "RSS growth from 100 to " + events + " events, demo",
                    "KiB", double(growth.warmKiB - growth.earlyKiB)));
    add(run, single("rss-before-fifth/demo", "RSS before a fifth backlog of " + events + ", demo",
                    "KiB", double(growth.beforeLastKiB)));
    add(run, single("rss-growth/demo", "RSS growth over a fifth backlog of " + events + ", demo",
                    "KiB", double(growth.lastKiB - growth.beforeLastKiB)));
    add(run,
        single("rss-growth-events/demo", "events in a backlog", "events", double(growth.events)));
}

// bench/page.py's lines: key, label, unit and samples (by commas), by tabs.
void addPageFigures(Run &run, const std::string &path) {
    std::string contents;
    if (!readWholeFile(path, &contents)) {
        fail("can't read the page's figures in " + path);
    }
    std::istringstream lines(contents);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string key, label, unit, samples;
        if (!std::getline(fields, key, '\t') || !std::getline(fields, label, '\t') ||
            !std::getline(fields, unit, '\t') || !std::getline(fields, samples)) {
            fail("not a figure in " + path + ": " + line);
        }
        std::vector<double> values;
        std::istringstream list(samples);
        for (std::string sample; std::getline(list, sample, ',');) {
            values.push_back(std::stod(sample));
        }
        add(run, values.size() == 1 ? single(key, label, unit, values[0])
                                    : sampled(key, label, unit, values));
    }
}

std::string replaceExtension(const std::string &path, const std::string &extension) {
    const size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--page-picture") {
        printf("%s\n", cachedPicture(folder(argv[2]), BIG_PICTURES[PAGE_PICTURE]).c_str());
        return 0;
    }
    if (argc != 10 && argc != 11) {
        fprintf(stderr,
                "usage: %s DEMO FLOOR STRAIGHTFORWARD JOB-FLOOR UPLOAD-ONCE DATA-DIR WORK-DIR "
                "PICTURES RESULTS.md [PAGE]\n       %s --page-picture PICTURES\n",
                argv[0], argv[0]);
        return 2;
    }
    const std::string data = argv[6];
    Run run;
    run.work = folder(argv[7]);
    run.cacheRoot = folder(run.work + "/shader-caches");
    const Program floor = {"floor", "floor", argv[2], folder(run.work + "/floor")};
    const Program straightforward = withShaders(run, "straightforward", "straightforward", argv[3],
                                                data, "pass-through.vert", "pass-through.frag");
    const Program jobFloor = withShaders(run, "job-floor", "job floor", argv[4], data,
                                         "pass-through.vert", "least-lighting.frag");
    // The demo's program with the job floor's shaders: what the program itself costs in
    // memory beside what compiling its own shaders does.
    const Program demoWithLeastLighting =
        withShaders(run, "demo-least-lighting", "demo, job floor's shaders", argv[1], data,
                    "pass-through.vert", "least-lighting.frag");
    // The demo's program with the floor shaders: its own frame, apart from its band of light.
    const Program demoWithFloorShaders =
        withShaders(run, "demo-floor-shaders", "demo, floor shaders", argv[1], data, "floor.vert",
                    "pass-through.frag");
    Program demo = {"demo", "demo", argv[1], folder(run.work + "/demo")};
    for (const char *file : {"Texture.vert", "Texture.frag", "crate1_diffuse.png"}) {
        copyOrFail(data + "/" + file, demo.dir + "/" + file);
    }
    const std::string uploadOnce = argv[5];
    // For the pictures decoded and uploaded in this process.
    const OffscreenGl gl = createOffscreenGl(2);
    if (!gl.context) {
        fprintf(stderr, "bench: no offscreen GL context: %s\n", SDL_GetError());
        destroyOffscreenGl(gl);
        return 1;
    }
    const char *commit = getenv("BENCH_COMMIT");
    const char *subject = getenv("BENCH_COMMIT_SUBJECT");
    const RunInfo info = {
        machineDescription(reinterpret_cast<const char *>(glGetString(GL_RENDERER))),
        commit ? commit : "an unknown commit",
        subject ? subject : "",
        STARTUP_RUNS,
        TEXTURE_RUNS,
        FRAME_EVENTS};

    // The demo last: the wall-clock differences are taken against it.
    const std::vector<Program> all = {floor, straightforward, jobFloor, demo};
    for (const Program &program : all) {
        fillCache(run.cacheRoot, program);
    }
    fillCache(run.cacheRoot, demoWithLeastLighting);
    fillCache(run.cacheRoot, demoWithFloorShaders);
    measureStartupTimes(run, all);
    measureStartupInstructions(run, all);
    measureFrameInstructions(run, {straightforward, jobFloor, demoWithFloorShaders, demo});
    measureFrameService(run, all);
    measureMemory(run, {floor, straightforward, jobFloor, demoWithLeastLighting, demo});
    add(run, single("rss-first-decode", "RSS the first IMG_Load of the crate adds to a process",
                    "KiB", double(rssKiBOfFirstDecode(demo.dir + "/crate1_diffuse.png"))));
    measureTextureSizes(run, floor, demo, uploadOnce, data);
    measureIdleAndGrowth(run, demo);
    measureBigPictures(run, jobFloor, demo, folder(argv[8]));
    for (Figure &figure : compare(demoComparisons(), run.figures)) {
        add(run, std::move(figure));
    }
    std::vector<Target> targets = demoTargets();
    if (argc == 11) {
        addPageFigures(run, argv[10]);
        for (const Target &target : pageTargets()) {
            targets.push_back(target);
        }
    }

    const std::vector<Judgement> judgements = judge(targets, run.figures);
    printJudgements(judgements, run.figures);
    const std::string markdown = argv[9];
    const std::string json = replaceExtension(markdown, ".json");
    const std::string samples = replaceExtension(markdown, "-samples.json");
    writeMarkdown(markdown, info, run.figures, judgements);
    writeJson(json, info, run.figures, judgements, JsonContent::Figures);
    writeJson(samples, info, run.figures, judgements, JsonContent::Samples);
    printf("Results: %s and %s; samples: %s\n", markdown.c_str(), json.c_str(), samples.c_str());
    destroyOffscreenGl(gl);
    return 0;
}
