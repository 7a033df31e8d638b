// callgrind: instructions counted by valgrind's callgrind, in all and by part of the stack.
#include "callgrind.h"

#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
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

// What one profile holds: the self cost of each shared object (what its own code
// executed), and the inclusive cost of each function (with all it called).
struct Profile {
    std::map<std::string, double> selfByObject;
    std::map<std::string, double> inclusiveByFunction;
};

// callgrind's format: "ob=", "fn=" and the like name the object and function the cost lines
// after them belong to, a name given once as "(id) name" and then as "(id)" alone; the cost
// line after "calls=" is what that call cost in all, not the caller's own. Read here rather
// than by callgrind_annotate, which takes a call still in progress when a process forked
// or ended ("calls=0") for the caller's own cost.
Profile readProfile(const std::string &path) {
    std::ifstream in(path);
    std::map<std::string, std::string> names; // "ob(3)" -> "/usr/lib/..."
    auto named = [&names](const std::string &kind, const std::string &value) {
        if (value.empty() || value[0] != '(') {
            return value;
        }
        const size_t close = value.find(')');
        const std::string key = kind + value.substr(0, close + 1);
        if (close + 1 < value.size()) {
            names[key] = value.substr(value.find_first_not_of(' ', close + 1));
        }
        return names[key];
    };
    Profile profile;
    std::string object, function;
    int positions = 1;
    bool callCost = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            continue;
        }
        const char first = line[0];
        if (isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-' ||
            first == '*') {
            std::istringstream words(line);
            std::string word;
            for (int i = 0; i < positions; ++i) {
                words >> word;
            }
            double cost = 0;
            words >> cost;
            profile.inclusiveByFunction[function] += cost;
            if (!callCost) {
                profile.selfByObject[object] += cost;
            }
            callCost = false;
            continue;
        }
        const size_t equals = line.find('=');
        const std::string kind = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (kind == "ob") {
            object = named("ob", value);
        } else if (kind == "cob") {
            named("ob", value); // may define a name used later
        } else if (kind == "fn") {
            function = named("fn", value);
        } else if (kind == "cfn") {
            named("fn", value);
        } else if (kind == "calls") {
            callCost = true;
        } else if (line.rfind("positions:", 0) == 0) {
            std::istringstream words(line.substr(10));
            positions = 0;
            for (std::string word; words >> word;) {
                ++positions;
            }
        }
    }
    return profile;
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

// The files of one counted run: `profile`.PID and `profile`.PID.N.
std::vector<std::string> profileParts(const std::string &profile) {
    const size_t slash = profile.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : profile.substr(0, slash);
    const std::string prefix = profile.substr(slash + 1) + ".";
    std::vector<std::string> parts;
    if (DIR *folder = opendir(dir.c_str())) {
        while (dirent *entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
                isdigit(static_cast<unsigned char>(name[prefix.size()]))) {
                parts.push_back(dir + "/" + name);
            }
        }
        closedir(folder);
    }
    return parts;
}

Count countOfParts(const std::string &profile) {
    Count count;
    std::set<std::string> processes;
    for (const std::string &part : profileParts(profile)) {
        count.instructions += callgrindSummary(part);
        const std::string pid = part.substr(profile.size() + 1);
        processes.insert(pid.substr(0, pid.find('.')));
        const Profile read = readProfile(part);
        for (const auto &[object, cost] : read.selfByObject) {
            count.parts[stackPart("[" + object + "]")] += cost;
        }
        // SDL's X11 driver sets GLX up with these two unless it is asked for EGL alone.
        for (const char *function : {"glXChooseVisual", "glXCreateContext"}) {
            const auto found = read.inclusiveByFunction.find(function);
            count.glxSetup += found == read.inclusiveByFunction.end() ? 0 : found->second;
        }
    }
    count.processes = int(processes.size());
    return count;
}

} // namespace

Count countInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                        const std::string &profile) {
    Count count;
    if (!tryCountInstructions(program, env, moves, profile, &count)) {
        fail(program.name + " drew no frame under callgrind in " + program.dir);
    }
    return count;
}

bool tryCountInstructions(const Program &program, const std::vector<std::string> &env, int moves,
                          const std::string &profile, Count *count, double guardSeconds) {
    for (const std::string &part : profileParts(profile)) {
        remove(part.c_str());
    }
    parkPointerAside();
    std::vector<std::string> allEnv = env;
    allEnv.push_back("LP_NUM_THREADS=0");
    // A forked child starts with its parent's counts: each process's are written and
    // zeroed as it enters fork, so that every instruction is in exactly one part. A
    // process's threads share its counts.
    Child child =
        spawn({"valgrind", "--tool=callgrind", "--trace-children=yes", "--dump-before=fork",
               "--callgrind-out-file=" + profile + ".%p", program.binary},
              program.dir, allEnv);
    if (!awaitFirstFrameOrStop(child, guardSeconds)) {
        return false;
    }
    if (moves > 0) {
        const int before = child.lines;
        queuePointerMoves(moves);
        awaitLines(child, before + moves);
        drain(child, 2.0);
    }
    quit(child);
    *count = countOfParts(profile);
    count->lines = child.lines;
    if (count->instructions == 0) {
        fail("no instruction count for " + program.name + " in " + profile + ".*");
    }
    return true;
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
