// measure: runs the benchmarked programs on the X server in DISPLAY and reads what they
// cost: wall-clock time to the first frame, instructions under callgrind, memory and CPU
// time from /proc.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// A program as the benchmark runs it: its binary, started in a folder holding its inputs.
struct Program {
    std::string key;  // in figure keys and the JSON: "demo", "job-floor", ...
    std::string name; // in the report: "demo", "job floor", ...
    std::string binary;
    std::string dir;
};

// Mesa's shader cache off, or warm: a private folder, filled before it is measured.
enum class Cache { Cold, Warm };

const char *cacheName(Cache cache); // "cold", "warm"

// Where each program's warm cache lives; filled by fillCache.
struct Caches {
    std::string root;
};

std::vector<std::string> cacheEnvironment(const Caches &caches, const Program &program,
                                          Cache cache);

// Runs the program once to its first frame with and without callgrind, so that both kinds
// of run find their shaders in its cache.
void fillCache(const Caches &caches, const Program &program);

// Seconds from exec to the first frame line.
double startupSeconds(const Program &program, const std::vector<std::string> &env);

// One callgrind run: instructions in all, frames drawn, the self cost of each part of the
// stack, and the instructions inside glXChooseVisual and glXCreateContext.
struct Count {
    double instructions = 0;
    int lines = 0;
    std::map<std::string, double> parts;
    double glxSetup = 0;
};

// Instructions from exec to the first frame line, then `moves` pointer events, then SIGTERM
// and exit. llvmpipe draws on the calling thread, so the count does not depend on how busy
// the machine is.
Count countInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                        const std::string &profile);

// Instructions inside `function` when upload_once decodes `image` and uploads it once.
double instructionsInside(const std::string &uploadOnce, const char *function,
                          const std::string &image, const std::string &profile);

// Wall-clock frames in the middle of a backlog of 400 pointer events.
struct Service {
    double framesPerSecond = 0;
    std::vector<double> frameSeconds; // from one frame line to the next
};

Service frameService(const Program &program, const std::vector<std::string> &env);

// Peak RSS once the first frame is drawn, and the resident KiB of each mapping then
// (files by name; "[heap]", "[anonymous]" and the like for the rest).
struct Memory {
    long peakKiB = 0;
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

// Decoding and uploading in this process, on an offscreen context of its own.
bool createOffscreenContext();
std::vector<double> imgLoadTimes(const std::string &path, int runs);
std::vector<double> uploadTimes(const std::string &path, int runs);
long rssKiBOfFirstDecode(const std::string &path);

// A size × size RGBA picture with smooth colour and some noise, as photographs have.
void writeTexture(const std::string &path, int size);

void writeFile(const std::string &path, const std::string &contents);
void copyFile(const std::string &from, const std::string &to);
std::string machineDescription(const std::string &renderer);
