// measure: one run of a benchmarked program on the X server in DISPLAY, and what it cost
// in wall-clock time, memory and CPU time. Instructions are callgrind.h's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "tree.h"

// Mesa's shader cache off, or warm: a private folder, filled before it is measured.
enum class Cache { Cold, Warm };

const char *cacheName(Cache cache); // "cold", "warm"

// The environment that sets the cache up for `program`, whose warm cache lives in a folder
// of its own below `cacheRoot`.
std::vector<std::string> cacheEnvironment(const std::string &cacheRoot, const Program &program,
                                          Cache cache);

// Runs the program once to its first frame with and without callgrind, so that both kinds
// of run find their shaders in its warm cache.
void fillCache(const std::string &cacheRoot, const Program &program);

// One start-up to the first frame line, then SIGTERM and exit.
struct Startup {
    bool drawn = false;
    double seconds = 0;    // from exec to the first frame line
    double cpuSeconds = 0; // user + system of the whole tree, its exit included
    TreeMemory peak;       // the tree's, up to the first frame line, where sampled
};

// Where `errors` is given, the program's standard error goes there; a program that draws
// nothing within `guardSeconds` is stopped.
Startup startUp(const Program &program, const std::vector<std::string> &env, bool samplePeak,
                const std::string &errors = "", double guardSeconds = HANG_GUARD_SECONDS);
// Seconds from exec to the first frame line; the benchmark stops where there is none.
double startupSeconds(const Program &program, const std::vector<std::string> &env);

// Wall-clock frames in the middle of a backlog of 400 pointer events.
struct Service {
    double framesPerSecond = 0;
    std::vector<double> frameSeconds; // from one frame line to the next
};

Service frameService(const Program &program, const std::vector<std::string> &env);

// Peak RSS once the first frame is drawn, the whole tree's peak up to then, and the
// resident KiB of each mapping then.
struct Memory {
    long peakKiB = 0;
    TreeMemory treePeak;
    std::map<std::string, long> residentKiB;
};

Memory memoryAfterFirstFrame(const Program &program, const std::vector<std::string> &env);

// CPU time over 5 s without input once settled, and the frames drawn meanwhile.
struct Idle {
    double cpuMs = 0;
    int frames = 0;
};

Idle idleCost(const Program &program);

// RSS after 100 and 2,000 events of a first backlog, and before and after a fifth.
struct Growth {
    long earlyKiB = 0, warmKiB = 0, beforeLastKiB = 0, lastKiB = 0;
    int events = 2000;
};

Growth growthOverBacklogs(const Program &program);
