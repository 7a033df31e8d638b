// measure: runs the benchmarked programs and reads what they cost.
#include "measure.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files.h"

namespace {

// Every wait for a program has this bound; it only guards against a hang.
const double HANG_GUARD_SECONDS = 600;

struct Child {
    pid_t pid = -1;
    int out = -1; // read end of its standard output
    int lines = 0;
};

[[noreturn]] void fail(const std::string &what) {
    fprintf(stderr, "bench: %s\n", what.c_str());
    exit(1);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts `command` in `dir` in a process group of its own, with `env` added and its
// standard output piped to us; it dies with this process.
Child spawn(const std::vector<std::string> &command, const std::string &dir,
            const std::vector<std::string> &env) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        fail(std::string("pipe: ") + strerror(errno));
    }
    Child child;
    const pid_t parent = getpid();
    child.pid = fork();
    if (child.pid < 0) {
        fail(std::string("fork: ") + strerror(errno));
    }
    if (child.pid == 0) {
        setpgid(0, 0);
        // However the benchmark ends, killed included, nothing it started outlives it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(125);
        }
        // The same layout each run: which pages of a library faulting brings in, and so the
        // resident memory, depends on where the library is mapped.
        personality(ADDR_NO_RANDOMIZE);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(pipeFds[1], 1);
        dup2(null, 2);
        close(pipeFds[0]);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        for (const std::string &variable : env) {
            putenv(strdup(variable.c_str()));
        }
        std::vector<char *> argv;
        for (const std::string &word : command) {
            argv.push_back(strdup(word.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    setpgid(child.pid, child.pid);
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// Waits until the child has printed `count` lines in all; returns when each new one came.
std::vector<Clock::time_point> awaitLines(Child &child, int count,
                                          double timeoutSeconds = HANG_GUARD_SECONDS) {
    std::vector<Clock::time_point> times;
    const auto start = Clock::now();
    while (child.lines < count && secondsSince(start) < timeoutSeconds) {
        pollfd fd = {child.out, POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(child.out, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        const auto now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                ++child.lines;
                times.push_back(now);
            }
        }
    }
    return times;
}

// Lines that arrive within `quietSeconds` of each other, until none comes for that long.
void drain(Child &child, double quietSeconds) {
    for (;;) {
        const int before = child.lines;
        awaitLines(child, before + 1, quietSeconds);
        if (child.lines == before) {
            return;
        }
    }
}

void stop(Child &child) {
    kill(-child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.out);
}

// Asks the child to quit, lets its last lines arrive and reaps it.
void quit(Child &child) {
    kill(child.pid, SIGTERM);
    awaitLines(child, 1 << 30); // returns at end of file
    stop(child);
}

void awaitFirstFrame(Child &child, const Program &program) {
    awaitLines(child, 1);
    if (child.lines == 0) {
        stop(child);
        fail(program.name + " drew no frame in " + program.dir);
    }
}

void run(const std::string &command) {
    if (system(("timeout 120 " + command).c_str()) != 0) {
        fail("failed: " + command.substr(0, 80));
    }
}

// The pointer beside the two points queuePointerMoves uses, at the screen's centre, where
// the window is.
void parkPointer() {
    run("xdotool mousemove 510 384");
}

// Outside any window, so that a program starting up sees no pointer events.
void parkPointerAside() {
    run("xdotool mousemove 5 5");
}

// `count` pointer moves at once, alternating between two neighbouring points, so that each
// is one motion event for the window there.
void queuePointerMoves(int count) {
    std::string command = "xdotool";
    for (int i = 0; i < count; ++i) {
        command += std::string(" mousemove ") + (i % 2 ? "511" : "512") + " 384";
    }
    run(command);
}

// The program started, its first frame drawn, the pointer parked and the frames for the
// window's own events and that move let pass.
Child startSettled(const Program &program, const std::vector<std::string> &env) {
    parkPointerAside();
    Child child = spawn({program.binary}, program.dir, env);
    awaitFirstFrame(child, program);
    parkPointer();
    drain(child, 0.5);
    return child;
}

long statusKiB(pid_t pid, const char *field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(strlen(field)));
        }
    }
    fail(std::string("no ") + field + " for process " + std::to_string(pid));
}

// Nanoseconds on a CPU, summed over all the process's threads.
long long cpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    DIR *dir = opendir(tasks.c_str());
    if (!dir) {
        fail("can't read " + tasks);
    }
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu) {
            total += onCpu;
        }
    }
    closedir(dir);
    return total;
}

// The resident KiB of each mapping in /proc/PID/smaps, summed by what is mapped.
std::map<std::string, long> residentByMapping(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> resident;
    std::string mapping;
    for (std::string line; std::getline(smaps, line);) {
        const size_t colon = line.find(':');
        const bool field = colon != std::string::npos && line.find(' ') > colon;
        if (!field) {
            // "start-end perms offset dev inode   name": the name is the sixth field.
            std::istringstream words(line);
            std::string word;
            for (int i = 0; i < 5; ++i) {
                words >> word;
            }
            std::getline(words >> std::ws, mapping);
            if (mapping.empty()) {
                mapping = "[anonymous]";
            }
        } else if (line.rfind("Rss:", 0) == 0) {
            resident[mapping] += std::stol(line.substr(4));
        }
    }
    return resident;
}

double callgrindSummary(const std::string &profile) {
    std::ifstream in(profile);
    for (std::string line; std::getline(in, line);) {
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
    const std::string command = std::string("timeout 600 callgrind_annotate --threshold=100 ") +
                                "--inclusive=" + (inclusive ? "yes" : "no") + " --auto=no '" +
                                profile + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    std::vector<std::pair<double, std::string>> entries;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer, digits;
        size_t at = line.find_first_not_of(' ');
        for (; at < line.size() && (isdigit(line[at]) || line[at] == ','); ++at) {
            if (line[at] != ',') {
                digits += line[at];
            }
        }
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
    for (const auto &[needle, part] : parts) {
        if (object.find(needle) != std::string::npos) {
            return part;
        }
    }
    // The benchmarked programs' own binaries.
    for (const char *own : {"/tessolume]", "/floor]", "/straightforward]", "/job_floor]"}) {
        if (object.find(own) != std::string::npos) {
            return "the program's own functions";
        }
    }
    return "other libraries";
}

} // namespace

const char *cacheName(Cache cache) {
    return cache == Cache::Cold ? "cold" : "warm";
}

std::vector<std::string> cacheEnvironment(const Caches &caches, const Program &program,
                                          Cache cache) {
    if (cache == Cache::Cold) {
        return {"MESA_SHADER_CACHE_DISABLE=true"};
    }
    return {"MESA_SHADER_CACHE_DISABLE=false",
            "MESA_SHADER_CACHE_DIR=" + caches.root + "/" + program.key};
}

void fillCache(const Caches &caches, const Program &program) {
    const std::vector<std::string> env = cacheEnvironment(caches, program, Cache::Warm);
    startupSeconds(program, env);
    countInstructions(program, env, 0, caches.root + "/" + program.key + "-filling");
}

double startupSeconds(const Program &program, const std::vector<std::string> &env) {
    parkPointerAside();
    const auto start = Clock::now();
    Child child = spawn({program.binary}, program.dir, env);
    const std::vector<Clock::time_point> first = awaitLines(child, 1);
    if (first.empty()) {
        stop(child);
        fail(program.name + " drew no frame in " + program.dir);
    }
    // Quit, not kill, so that the shader cache's writes finish as they would for a user.
    quit(child);
    return std::chrono::duration<double>(first[0] - start).count();
}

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
        const int before = child.lines;
        queuePointerMoves(moves);
        awaitLines(child, before + moves);
        drain(child, 2.0);
    }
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
        if (name.find(":glXChooseVisual [") != std::string::npos ||
            name.find(":glXCreateContext [") != std::string::npos) {
            count.glxSetup += cost;
        }
    }
    return count;
}

double instructionsInside(const std::string &uploadOnce, const char *function,
                          const std::string &image, const std::string &profile) {
    Child child =
        spawn({"valgrind", "--tool=callgrind", std::string("--toggle-collect=") + function,
               "--callgrind-out-file=" + profile, uploadOnce, image},
              ".", {"LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"});
    awaitLines(child, 1 << 30);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    const double instructions = callgrindSummary(profile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || instructions == 0) {
        fail(std::string("no instruction count inside ") + function + " for " + image);
    }
    return instructions;
}

Service frameService(const Program &program, const std::vector<std::string> &env) {
    Child child = startSettled(program, env);
    const int before = child.lines;
    queuePointerMoves(400);
    const std::vector<Clock::time_point> times = awaitLines(child, before + 400, 120);
    stop(child);
    if (times.size() < 301) {
        fail(program.name + " served only " + std::to_string(times.size()) + " events");
    }
    Service service;
    for (size_t i = 101; i <= 300; ++i) {
        service.frameSeconds.push_back(
            std::chrono::duration<double>(times[i] - times[i - 1]).count());
    }
    service.framesPerSecond = 200 / std::chrono::duration<double>(times[300] - times[100]).count();
    return service;
}

Memory memoryAfterFirstFrame(const Program &program, const std::vector<std::string> &env) {
    Child child = startSettled(program, env);
    Memory memory;
    memory.peakKiB = statusKiB(child.pid, "VmHWM:");
    memory.residentKiB = residentByMapping(child.pid);
    stop(child);
    return memory;
}

Idle idleCost(const Program &program) {
    Child child = startSettled(program, {});
    const long long before = cpuNanoseconds(child.pid);
    const int lines = child.lines;
    sleep(5);
    const long long after = cpuNanoseconds(child.pid);
    drain(child, 0.1);
    Idle idle;
    idle.cpuMs = (after - before) / 1e6;
    idle.frames = child.lines - lines;
    stop(child);
    return idle;
}

// Each backlog is queued while the program is stopped, so that all of it waits at once
// however fast the machine lets it keep up, and the queues' peak is the same each time.
Growth growthOverBacklogs(const Program &program) {
    // llvmpipe drawing on the program's own thread: its worker threads' malloc arenas
    // would grow with how the scheduler runs them, not with the program.
    Child child = startSettled(program, {"LP_NUM_THREADS=0"});
    Growth growth;
    auto queueWhileStopped = [&](int count) {
        kill(child.pid, SIGSTOP);
        queuePointerMoves(count);
        kill(child.pid, SIGCONT);
    };
    const int start = child.lines;
    queueWhileStopped(growth.events);
    awaitLines(child, start + 100);
    growth.earlyKiB = statusKiB(child.pid, "VmRSS:");
    awaitLines(child, start + growth.events);
    growth.warmKiB = statusKiB(child.pid, "VmRSS:");
    for (int backlog = 2; backlog <= 5; ++backlog) {
        parkPointer();
        drain(child, 0.5);
        growth.beforeLastKiB = statusKiB(child.pid, "VmRSS:");
        queueWhileStopped(growth.events);
        awaitLines(child, child.lines + growth.events);
        growth.lastKiB = statusKiB(child.pid, "VmRSS:");
    }
    stop(child);
    return growth;
}

bool createOffscreenContext() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window *window = SDL_CreateWindow("bench", 0, 0, 16, 16, SDL_WINDOW_OPENGL);
    return window && SDL_GL_CreateContext(window);
}

std::vector<double> imgLoadTimes(const std::string &path, int runs) {
    std::vector<double> times;
    SDL_FreeSurface(IMG_Load(path.c_str())); // the first call also loads libpng
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        SDL_Surface *image = IMG_Load(path.c_str());
        times.push_back(secondsSince(start));
        SDL_FreeSurface(image);
    }
    return times;
}

// glTexImage2D of a decoded file's pixels, as the demo uploads them, until GL is done.
std::vector<double> uploadTimes(const std::string &path, int runs) {
    SDL_Surface *image = IMG_Load(path.c_str());
    if (!image) {
        fail("can't decode " + path + ": " + IMG_GetError());
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const auto start = Clock::now();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->w, image->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->pixels);
        glFinish();
        times.push_back(secondsSince(start));
        glDeleteTextures(1, &texture);
    }
    SDL_FreeSurface(image);
    return times;
}

// libpng and zlib's pages and buffers, which a process without images never touches.
long rssKiBOfFirstDecode(const std::string &path) {
    const long before = statusKiB(getpid(), "VmRSS:");
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    SDL_FreeSurface(IMG_Load(path.c_str()));
    return statusKiB(getpid(), "VmRSS:") - before;
}

void writeTexture(const std::string &path, int size) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!image) {
        fail(std::string("no surface: ") + SDL_GetError());
    }
    uint32_t noise = 12345;
    for (int y = 0; y < size; ++y) {
        Uint8 *row = static_cast<Uint8 *>(image->pixels) + y * image->pitch;
        for (int x = 0; x < size; ++x) {
            noise = noise * 1664525u + 1013904223u;
            row[4 * x + 0] = Uint8(x * 255 / size + (noise >> 29));
            row[4 * x + 1] = Uint8(y * 255 / size + (noise >> 26 & 7));
            row[4 * x + 2] = Uint8((x + y) * 127 / size);
            row[4 * x + 3] = 255;
        }
    }
    if (IMG_SavePNG(image, path.c_str()) != 0) {
        fail("can't write " + path + ": " + IMG_GetError());
    }
    SDL_FreeSurface(image);
}

void writeFile(const std::string &path, const std::string &contents) {
    if (!writeWholeFile(path, contents)) {
        fail("can't write " + path);
    }
}

void copyFile(const std::string &from, const std::string &to) {
    std::string contents;
    if (!readWholeFile(from, &contents) || !writeWholeFile(to, contents)) {
        fail("can't copy " + from + " to " + to);
    }
}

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
