// callgrind: instructions executed, counted by valgrind's callgrind with llvmpipe drawing
// on the calling thread, so that the same binary and input give the same count however
// busy the machine is; and how they split over the parts of the stack.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "process.h"

// One counted run, summed over every process of the program's tree and every thread of
// each: instructions in all, frames drawn, the self cost of each part of the stack, the
// instructions inside glXChooseVisual and glXCreateContext, and the processes counted.
struct Count {
    double instructions = 0;
    int lines = 0;
    std::map<std::string, double> parts;
    double glxSetup = 0;
    int processes = 0;
};

// Instructions from exec to the first frame line, then `moves` pointer events, then SIGTERM
// and exit. The profiles are written to `profile`.PID (and `profile`.PID.N, for each part
// of a process before it forked), one set a process; the benchmark stops where the program
// draws no frame.
Count countInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                        const std::string &profile);
// The same for a program that may draw no frame (a picture it refuses, or a decode it ends):
// false where it drew none within `guardSeconds`.
bool tryCountInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                          const std::string &profile, Count *count,
                          double guardSeconds = HANG_GUARD_SECONDS);

// Instructions inside `function` when upload_once decodes `image` and uploads it once.
double instructionsInside(const std::string &uploadOnce, const char *function,
                          const std::string &image, const std::string &profile);
