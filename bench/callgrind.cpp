// callgrind: instructions counted by valgrind's callgrind, in all and by part of the stack.
#include "callgrind.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <utility>

#include "input.h"

namespace {

// Runs programs under valgrind's callgrind and turns the profiles they leave into instruction
// counts. Both entry points spawn a program, let it end, and only then read the profile, whose
// summary line gives the total. countInstructions also has callgrind_annotate list the same
// profile twice: by self cost, shared out over the parts of the stack, and by inclusive cost, to
// find the GLX set-up. A total of zero means no usable count, and both entry points fail on it.
double callgrindSummary(const std::string &profile) {
    std::ifstream in(profile);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 matches only at the start of the line; the prefix is
        // 9 characters long, so the number starts at index 9.
        if (line.rfind("summary: ", 0) == 0) {
            return std::stod(line.substr(9));
        }
    }
    return 0;
}

// Lines of callgrind_annotate's function list: "1,234 (0.5%)  file:function [object]".
// Self costs (what each function's own code executed), or inclusive ones (with all it
// called).
std::vector<std::pair<double, std::string>> annotate(const std::string &profile, bool inclusive) {
    // The threshold of 100 keeps cheap functions in the list too, so that the parts can add up to
    // nearly the whole.
    const std::string command = std::string("timeout 600 callgrind_annotate --threshold=100 ") +
                                "--inclusive=" + (inclusive ? "yes" : "no") + " --auto=no '" +
                                profile + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    std::vector<std::pair<double, std::string>> entries;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer, digits;
        size_t at = line.find_first_not_of(' ');
        // Gathers the count without its thousands separators: "1,234 (0.5%)" gives "1234" and
        // leaves `at` on the space behind it.
        for (; at < line.size() && (isdigit(line[at]) || line[at] == ','); ++at) {
            if (line[at] != ',') {
                digits += line[at];
            }
        }
        // The end of the percentage marks where the name begins, 3 characters on. Headings lack a
        // count or that mark; the totals line has both, and would count everything a second time.
        const size_t name = line.find(")  ", at);
        if (digits.empty() || name == std::string::npos ||
            line.find("PROGRAM TOTALS") != std::string::npos) {
            continue;
        }
        entries.emplace_back(std::stod(digits), line.substr(name + 3));
    }
    if (pipe) {
        pclose(pipe);
    }
    return entries;
}

// What part of the stack a function's shared object belongs to.
std::string stackPart(const std::string &entry) {
    // The object is in the last brackets, as a C++ function's name may hold brackets of its own,
    // such as operator[].
    const size_t open = entry.rfind('[');
    const std::string object = open == std::string::npos ? "" : entry.substr(open);
    const std::pair<const char *, const char *> parts[] = {
        {"libpng", "decoder (libpng, zlib, SDL_image)"},
        {"libz.", "decoder (libpng, zlib, SDL_image)"},
        {"SDL2_image", "decoder (libpng, zlib, SDL_image)"},
        {"libLLVM", "driver's shader compiler (LLVM)"},
        {"[???]", "code llvmpipe generated (shaders, sampling)"},
        {"dri/", "driver (Mesa)"},
        {"libgallium", "driver (Mesa)"},
        {"_mesa", "driver (Mesa)"},
        {"libglapi", "driver (Mesa)"},
        {"libGLES", "driver (Mesa)"},
        {"libGLdispatch", "driver (Mesa)"},
        {"libEGL", "driver (Mesa)"},
        {"libGLX", "GLX (libGLX)"},
        {"libexpat", "driver (Mesa)"}, // parses its configuration files
        {"ld-linux", "dynamic loader"},
        {"libc.so", "C and C++ libraries"},
        {"libstdc++", "C and C++ libraries"},
        {"libm.so", "C and C++ libraries"},
        {"libgcc_s", "C and C++ libraries"},
        {"libSDL2-", "SDL"},
        {"libX", "X libraries"},
        {"libxcb", "X libraries"},
        {"libzstd", "shader cache (zstd)"},
    };
    // The first match wins, so the table's order matters: libGLX_mesa contains both "_mesa" and
    // "libGLX", and goes to the driver because "_mesa" stands earlier.
    for (const auto &[needle, part] : parts) {
        if (object.find(needle) != std::string::npos) {
            return part;
        }
    }
    // The benchmarked programs' own binaries.
    for (const char *own : {"/tessolume]", "/floor]", "/straightforward]", "/job_floor]"}) {
        // The slash and the closing bracket pin the whole file name, so "/floor]" doesn't match
        // "/job_floor]".
        if (object.find(own) != std::string::npos) {
            return "the program's own functions";
        }
    }
    return "other libraries";
}

} // namespace

Count countInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                        const std::string &profile) {
    parkPointerAside();
    std::vector<std::string> allEnv = env;
    allEnv.push_back("LP_NUM_THREADS=0");
    Child child =
        spawn({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, program.binary},
              program.dir, allEnv);
    awaitFirstFrame(child, program);
    if (moves > 0) {
        // Counted from the lines already printed, since start-up may have drawn more than one
        // frame.
        const int before = child.lines;
        queuePointerMoves(moves);
        awaitLines(child, before + moves);
        drain(child, 2.0);
    }
    // Callgrind writes its totals when the program ends, so the quit has to come before the
    // profile is read. The line count is also taken afterwards, so that it covers the frames the
    // instructions were spent on.
    quit(child);
    Count count;
    count.lines = child.lines;
    count.instructions = callgrindSummary(profile);
    if (count.instructions == 0) {
        fail("no instruction count for " + program.name + " in " + profile);
    }
    for (const auto &[cost, name] : annotate(profile, false)) {
        count.parts[stackPart(name)] += cost;
    }
    // SDL's X11 driver sets GLX up with these two unless it is asked for EGL alone.
    for (const auto &[cost, name] : annotate(profile, true)) {
        // The colon and the " [" enclose the full name, so that longer names such as
        // glXCreateContextAttribsARB aren't added.
        if (name.find(":glXChooseVisual [") != std::string::npos ||
            name.find(":glXCreateContext [") != std::string::npos) {
            count.glxSetup += cost;
        }
    }
    return count;
}

// With --toggle-collect, callgrind counts only between entering and leaving `function`, its
// callees included, so the profile's total is already the answer.
double instructionsInside(const std::string &uploadOnce, const char *function,
                          const std::string &image, const std::string &profile) {
    Child child =
        spawn({"valgrind", "--tool=callgrind", std::string("--toggle-collect=") + function,
               "--callgrind-out-file=" + profile, uploadOnce, image},
              ".", {"LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"});
    const int status = awaitExit(child);
    const double instructions = callgrindSummary(profile);
    // The exit code means something only after a normal exit, hence the order. A zero count also
    // catches a `function` that was never entered.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || instructions == 0) {
        fail(std::string("no instruction count inside ") + function + " for " + image);
    }
    return instructions;
}
