// callgrind: instructions executed, counted by valgrind's callgrind with llvmpipe drawing
// on the calling thread, so that the same binary and input give the same count however
// busy the machine is; and how they split over the parts of the stack.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "process.h"

// One counted run: instructions in all, frames drawn, the self cost of each part of the
// stack, and the instructions inside glXChooseVisual and glXCreateContext.
struct Count {
    double instructions = 0;
    int lines = 0;
    std::map<std::string, double> parts;
    double glxSetup = 0;
};

// Instructions from exec to the first frame line, then `moves` pointer events, then SIGTERM
// and exit. The profile is written to `profile`.
Count countInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                        const std::string &profile);

// Instructions inside `function` when upload_once decodes `image` and uploads it once.
double instructionsInside(const std::string &uploadOnce, const char *function,
                          const std::string &image, const std::string &profile);
