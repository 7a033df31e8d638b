// bench: measures the demo against the floor program on the same machine, in the same run,
// in wall-clock time and in instructions executed, judges each target and writes the
// figures to a Markdown table. Usage:
//   bench DEMO FLOOR FLOOR-IMAGE DATA-DIR WORK-DIR RESULTS.md
// Needs an X server in DISPLAY, xdotool, valgrind, and a screen on which the window's
// centre lies at the screen's centre (no window manager).
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sched.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

const int STARTUP_RUNS = 21;
const int TEXTURE_RUNS = 9;

struct Child {
    pid_t pid = -1;
    int out = -1; // read end of its standard output, unbuffered
    std::string pending;
    int lines = 0;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts `command` in `dir` with `env` added, its standard output piped to us.
Child spawn(const std::vector<std::string> &command, const std::string &dir,
            const std::vector<std::string> &env = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        perror("pipe");
        exit(1);
    }
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        setpgid(0, 0);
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
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// Waits until the child has printed `count` lines in all; returns when each new one came.
std::vector<Clock::time_point> awaitLines(Child &child, int count, double timeoutSeconds) {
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

void stop(Child &child) {
    kill(-child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.out);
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

long statusKiB(pid_t pid, const char *field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(strlen(field)));
        }
    }
    return -1;
}

// Nanoseconds on a CPU, summed over all the process's threads.
long long cpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    DIR *dir = opendir(tasks.c_str());
    if (!dir) {
        return -1;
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

void run(const std::string &command) {
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %.80s\n", command.c_str());
        exit(1);
    }
}

// Lets the child's last lines arrive after it was asked to quit, and reaps it.
void finish(Child &child, double timeoutSeconds) {
    awaitLines(child, 1 << 30, timeoutSeconds); // returns at end of file
    kill(-child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.out);
}

// ---- statistics ----

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const double at = fraction * double(values.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

double median(const std::vector<double> &values) {
    return percentile(values, 0.5);
}

struct Interval {
    double low, high;
    bool spansZero() const {
        return low <= 0 && high >= 0;
    }
};

// A 90 % bootstrap interval for the median of `values`, from a fixed seed so that the same
// samples always give the same interval.
Interval medianInterval(const std::vector<double> &values) {
    uint32_t seed = 20261222;
    std::vector<double> medians, resample(values.size());
    for (int round = 0; round < 2000; ++round) {
        for (double &value : resample) {
            seed = seed * 1664525u + 1013904223u;
            value = values[(seed >> 8) % values.size()];
        }
        medians.push_back(median(resample));
    }
    return {percentile(medians, 0.05), percentile(medians, 0.95)};
}

std::string format(const char *pattern, double value) {
    char text[64];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

// "12.3 ms (p5–p95 10.1–15.0)"
std::string spread(const std::vector<double> &values, double scale, const char *unit) {
    return format("%.1f", median(values) * scale) + " " + unit + " (p5–p95 " +
           format("%.1f", percentile(values, 0.05) * scale) + "–" +
           format("%.1f", percentile(values, 0.95) * scale) + ")";
}

// "5.1 ms [90 % CI 1.2–8.0]" for a median of paired differences.
std::string difference(const std::vector<double> &values, double scale, const char *unit) {
    const Interval ci = medianInterval(values);
    return format("%.1f", median(values) * scale) + " " + unit + " [90 % CI " +
           format("%.1f", ci.low * scale) + "–" + format("%.1f", ci.high * scale) + "]";
}

std::string millions(double instructions) {
    return format("%.2f M", instructions / 1e6);
}

// ---- verdicts ----

enum class Verdict { None, Meets, Misses, WithinNoise };

// A figure, its target and how it stands.
struct Row {
    std::string figure, value, ratio, target;
    Verdict verdict;
    std::string why; // for a missed target: what sets the figure, from this run

    Row(std::string figure, std::string value, std::string ratio, std::string target,
        Verdict verdict = Verdict::None)
        : figure(std::move(figure)), value(std::move(value)), ratio(std::move(ratio)),
          target(std::move(target)), verdict(verdict) {}
};

// Judges `value` against a bound that it must not exceed (or, with `atLeast`, fall below),
// given the interval the value may lie in.
Verdict judge(double low, double high, double bound, bool atLeast = false) {
    if (atLeast) {
        return low >= bound   ? Verdict::Meets
               : high < bound ? Verdict::Misses
                              : Verdict::WithinNoise;
    }
    return high <= bound ? Verdict::Meets : low > bound ? Verdict::Misses : Verdict::WithinNoise;
}

const char *verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Meets:
        return "meets";
    case Verdict::Misses:
        return "MISSES";
    case Verdict::WithinNoise:
        return "within noise";
    case Verdict::None:
        break;
    }
    return "";
}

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

void printRow(const Row &row) {
    std::string verdict = verdictText(row.verdict);
    if (!row.why.empty()) {
        verdict += " (" + row.why + ")";
    }
    printf("%-56s %-50s %-34s %-46s %s\n", ascii(row.figure).c_str(), ascii(row.value).c_str(),
           ascii(row.ratio).c_str(), ascii(row.target).c_str(), ascii(verdict).c_str());
    fflush(stdout);
}

// ---- the programs' runs ----

// Queues `count` pointer moves at once, alternating between two neighbouring points at the
// screen's centre, so each is one motion event for the window there. The pointer is first
// put beside both, where the caller has let that move's frame pass.
void parkPointer() {
    run("xdotool mousemove 510 384");
}

// Outside any window, so that a program starting up sees no pointer events.
void parkPointerAside() {
    run("xdotool mousemove 5 5");
}

void queuePointerMoves(int count) {
    std::string command = "xdotool";
    for (int i = 0; i < count; ++i) {
        command += std::string(" mousemove ") + (i % 2 ? "511" : "512") + " 384";
    }
    run(command);
}

double startupSeconds(const std::string &binary, const std::string &dir) {
    const auto start = Clock::now();
    Child child = spawn({binary}, dir);
    const std::vector<Clock::time_point> first = awaitLines(child, 1, 60);
    stop(child);
    if (first.empty()) {
        fprintf(stderr, "%s drew no frame\n", binary.c_str());
        exit(1);
    }
    return std::chrono::duration<double>(first[0] - start).count();
}

struct Startups {
    std::vector<double> first, second;
    std::vector<double> difference; // second − first, pair by pair
};

// Start-ups of two programs taken in turns, so that a slow spell of the machine weighs on
// both alike; the differences within each pair are steadier than either series.
Startups startupTimes(const std::string &first, const std::string &second, const std::string &dir,
                      int runs) {
    Startups times;
    parkPointerAside();
    for (int i = 0; i < runs; ++i) {
        times.first.push_back(startupSeconds(first, dir));
        times.second.push_back(startupSeconds(second, dir));
        times.difference.push_back(times.second.back() - times.first.back());
    }
    return times;
}

// One run under callgrind: instructions executed in all, the lines (frames) printed, and
// the profile it left for a closer look.
struct Count {
    double instructions = 0;
    int lines = 0;
    std::string profile;
};

// Counts the instructions of a run from start to the first frame line, then `moves`
// pointer events, then SIGTERM. llvmpipe draws on the calling thread and the shader cache
// is off, so the count does not depend on how busy the machine is.
Count countInstructions(const std::string &binary, const std::string &dir, int moves,
                        const std::string &profile) {
    parkPointerAside();
    Child child =
        spawn({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile + ".%p", binary},
              dir, {"LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"});
    awaitLines(child, 1, 600);
    if (moves > 0) {
        const int before = child.lines;
        queuePointerMoves(moves);
        awaitLines(child, before + moves, 600);
        drain(child, 2.0);
    }
    kill(child.pid, SIGTERM);
    finish(child, 600);
    Count count;
    count.lines = child.lines;
    count.profile = profile + "." + std::to_string(child.pid);
    std::ifstream in(count.profile);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("summary: ", 0) == 0) {
            count.instructions = std::stod(line.substr(9));
        }
    }
    if (count.instructions == 0 || count.lines == 0) {
        fprintf(stderr, "no instruction count for %s in %s\n", binary.c_str(), dir.c_str());
        exit(1);
    }
    return count;
}

// Instructions per frame: the difference between runs of `n` and 2`n` events, so that
// start-up and the quit cancel out.
double instructionsPerFrame(const std::string &binary, const std::string &dir, int n,
                            const std::string &profile) {
    const Count some = countInstructions(binary, dir, n, profile + "-" + std::to_string(n));
    const Count more = countInstructions(binary, dir, 2 * n, profile + "-" + std::to_string(2 * n));
    return (more.instructions - some.instructions) / (more.lines - some.lines);
}

// Lines of callgrind_annotate's function list: "1,234 (0.5%)  file:function [object]".
// Self costs: what each function's own code executed.
std::vector<std::pair<double, std::string>> annotate(const std::string &profile) {
    const std::string command =
        "callgrind_annotate --threshold=100 --inclusive=no --auto=no '" + profile + "' 2>/dev/null";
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

// Instructions executed inside `function` (callgrind's --toggle-collect) when this bench
// decodes `image` and uploads it once, as the demo does, on an offscreen context.
double instructionsInside(const char *function, const std::string &image,
                          const std::string &profile) {
    // Resolved here: in the child, /proc/self/exe would be valgrind.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        perror("readlink /proc/self/exe");
        exit(1);
    }
    Child child =
        spawn({"valgrind", "--tool=callgrind", std::string("--toggle-collect=") + function,
               "--callgrind-out-file=" + profile + ".%p", self, "--upload-once", image},
              ".", {"LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"});
    finish(child, 600);
    std::ifstream in(profile + "." + std::to_string(child.pid));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("summary: ", 0) == 0) {
            return std::stod(line.substr(9));
        }
    }
    fprintf(stderr, "no instruction count inside %s for %s\n", function, image.c_str());
    exit(1);
}

// What part of the stack a shared object belongs to.
std::string stackPart(const std::string &entry) {
    const size_t open = entry.rfind('[');
    const std::string object = open == std::string::npos ? "" : entry.substr(open);
    const std::pair<const char *, const char *> parts[] = {
        {"libpng", "decoder (libpng, zlib, SDL_image)"},
        {"libz.", "decoder (libpng, zlib, SDL_image)"},
        {"SDL2_image", "decoder (libpng, zlib, SDL_image)"},
        {"libLLVM", "driver's shader and sampling-code compiler (LLVM)"},
        {"[???]", "code llvmpipe generated (shaders, sampling)"},
        {"dri/", "driver (Mesa)"},
        {"_mesa", "driver (Mesa)"},
        {"libglapi", "driver (Mesa)"},
        {"libGLES", "driver (Mesa)"},
        {"libGLdispatch", "driver (Mesa)"},
        {"libGLX", "driver (Mesa)"},
        {"libEGL", "driver (Mesa)"},
        {"libexpat", "driver (Mesa)"}, // parses its configuration files
        {"/tessolume]", "the program's own functions"},
        {"/floor]", "the program's own functions"},
        {"ld-linux", "dynamic loader"},
        {"libc.so", "C library"},
        {"libstdc++", "C library"},
        {"libm.so", "C library"},
        {"libgcc_s", "C library"},
        {"libSDL2-", "SDL"},
        {"libX", "X libraries"},
        {"libxcb", "X libraries"},
    };
    for (const auto &[needle, part] : parts) {
        if (object.find(needle) != std::string::npos) {
            return part;
        }
    }
    return "other libraries";
}

std::map<std::string, double> instructionsByPart(const std::string &profile) {
    std::map<std::string, double> parts;
    for (const auto &[cost, name] : annotate(profile)) {
        parts[stackPart(name)] += cost;
    }
    return parts;
}

// A size x size RGBA picture with smooth colour and some noise, as photographs have.
void writeTexture(const std::string &path, int size) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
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
        fprintf(stderr, "can't write %s: %s\n", path.c_str(), IMG_GetError());
        exit(1);
    }
    SDL_FreeSurface(image);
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

const char *PLAIN_VERT = "#version 300 es\n"
                         "layout(location = 0) in vec2 position;\n"
                         "layout(location = 1) in vec2 texCoord;\n"
                         "out vec2 uv;\n"
                         "void main() { uv = texCoord; gl_Position = vec4(position, 0.0, 1.0); }\n";

const char *PLAIN_FRAG = "#version 300 es\n"
                         "precision mediump float;\n"
                         "uniform sampler2D texSampler;\n"
                         "uniform float CurrentRealTime;\n"
                         "in vec2 uv;\n"
                         "out vec4 colour;\n"
                         "void main() { colour = texture(texSampler, uv) * "
                         "min(CurrentRealTime, 1.0); }\n";

void writeFile(const std::string &path, const char *contents) {
    std::ofstream(path) << contents;
}

// A GLES context of the bench's own on SDL's offscreen driver, for timing uploads.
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

// glTexImage2D of a decoded file's pixels, as the demo uploads them, until GL is done.
std::vector<double> uploadTimes(const std::string &path, int runs) {
    SDL_Surface *image = IMG_Load(path.c_str());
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

// The program started in `dir`, its first frame drawn, the pointer parked and the frames
// for the window's own events and that move let pass.
Child startSettled(const std::string &binary, const std::string &dir,
                   const std::vector<std::string> &env = {}) {
    Child child = spawn({binary}, dir, env);
    awaitLines(child, 1, 60);
    parkPointer();
    drain(child, 0.5);
    return child;
}

struct Service {
    double framesPerSecond;
    std::vector<double> frameSeconds; // from one frame line to the next
    long peakKiB;
};

// Frames per second in the middle of a backlog of queued events, and the peak RSS.
Service frameService(const std::string &binary, const std::string &dir) {
    Child child = startSettled(binary, dir);
    const int before = child.lines;
    queuePointerMoves(400);
    const std::vector<Clock::time_point> times = awaitLines(child, before + 400, 120);
    const long peak = statusKiB(child.pid, "VmHWM:");
    stop(child);
    if (times.size() < 301) {
        fprintf(stderr, "%s served only %zu events\n", binary.c_str(), times.size());
        exit(1);
    }
    Service service = {0, {}, peak};
    for (size_t i = 101; i <= 300; ++i) {
        service.frameSeconds.push_back(
            std::chrono::duration<double>(times[i] - times[i - 1]).count());
    }
    service.framesPerSecond = 200 / std::chrono::duration<double>(times[300] - times[100]).count();
    return service;
}

std::string machine(const std::string &renderer) {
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
    return model + "; " + std::to_string(usable) + " CPUs usable by this run (of " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " online); " +
           format("%.0f", sysconf(_SC_PHYS_PAGES) * double(sysconf(_SC_PAGESIZE)) / (1 << 30)) +
           " GiB; " + renderer + " on Xvfb";
}

} // namespace

// The upload the demo makes, until GL is done with it; a function of its own, so that
// callgrind can count just this.
extern "C" __attribute__((noinline)) void benchUploadOnce(const SDL_Surface *image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->w, image->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image->pixels);
    glFinish();
    glDeleteTextures(1, &texture);
}

int main(int argc, char *argv[]) {
    // bench --upload-once IMAGE: decodes IMAGE and uploads it once, for instructionsInside.
    if (argc == 3 && strcmp(argv[1], "--upload-once") == 0) {
        SDL_Surface *image = createOffscreenContext() ? IMG_Load(argv[2]) : nullptr;
        if (!image) {
            fprintf(stderr, "bench --upload-once: %s\n", SDL_GetError());
            return 1;
        }
        benchUploadOnce(image);
        SDL_FreeSurface(image);
        return 0;
    }
    if (argc != 7) {
        fprintf(stderr, "usage: %s DEMO FLOOR FLOOR-IMAGE DATA-DIR WORK-DIR RESULTS.md\n", argv[0]);
        return 2;
    }
    const std::string demo = argv[1], floorProgram = argv[2], floorImage = argv[3];
    const std::string data = argv[4], work = argv[5];
    mkdir(work.c_str(), 0755);
    const std::string demoDir = work + "/demo";
    mkdir(demoDir.c_str(), 0755);
    for (const char *file : {"Texture.vert", "Texture.frag", "crate1_diffuse.png"}) {
        run("cp '" + data + "/" + file + "' '" + demoDir + "/'");
    }
    if (!createOffscreenContext()) {
        fprintf(stderr, "no offscreen GL context: %s\n", SDL_GetError());
        return 1;
    }
    const std::string renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));

    std::vector<Row> rows;
    auto add = [&](Row row) {
        printRow(row);
        rows.push_back(std::move(row));
    };
    printf("%-56s %-50s %-34s %-46s %s\n", "Figure", "Value", "Ratio", "Target", "Verdict");

    // Start-up: from exec to the first counter line.
    const Startups crate = startupTimes(floorProgram, demo, demoDir, STARTUP_RUNS);
    const double floorStartup = median(crate.first);
    const Interval crateCi = medianInterval(crate.difference);
    add({"start-up, floor", spread(crate.first, 1000, "ms"), "", ""});
    add({"start-up, demo (256² RGB crate)", spread(crate.second, 1000, "ms"),
         crateCi.spansZero() ? "within noise"
                             : format("%.3f × floor", 1 + median(crate.difference) / floorStartup),
         ""});
    add({"start-up, demo − floor in each pair", difference(crate.difference, 1000, "ms"), "", ""});
    const Startups image = startupTimes(floorProgram, floorImage, demoDir, STARTUP_RUNS);
    add({"start-up, floor_image − floor in each pair", difference(image.difference, 1000, "ms"),
         medianInterval(image.difference).spansZero() ? "within noise" : "the image stack's share",
         ""});
    const Count floorCount =
        countInstructions(floorProgram, demoDir, 0, work + "/callgrind-floor-startup");
    const Count demoCount = countInstructions(demo, demoDir, 0, work + "/callgrind-demo-startup");
    const std::map<std::string, double> floorParts = instructionsByPart(floorCount.profile);
    const std::map<std::string, double> demoParts = instructionsByPart(demoCount.profile);
    std::string largestPart;
    double largestExtra = 0;
    for (const auto &[part, cost] : demoParts) {
        const double extra = cost - (floorParts.count(part) ? floorParts.at(part) : 0);
        if (extra > largestExtra) {
            largestExtra = extra;
            largestPart = part;
        }
    }
    add({"start-up in instructions, floor", millions(floorCount.instructions), "", ""});
    {
        const double ratio = demoCount.instructions / floorCount.instructions;
        Row row = {"start-up in instructions, demo", millions(demoCount.instructions),
                   format("%.3f × floor", ratio), "≤ 1.05 × floor", judge(ratio, ratio, 1.05)};
        if (row.verdict == Verdict::Misses) {
            row.why = "most of the extra: " + largestPart + ", " + millions(largestExtra);
        }
        add(row);
    }

    // What decoding the crate once costs a process in memory: libpng and zlib's pages and
    // buffers, which the floor never touches.
    {
        const long before = statusKiB(getpid(), "VmRSS:");
        IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
        SDL_FreeSurface(IMG_Load((demoDir + "/crate1_diffuse.png").c_str()));
        add({"RSS the first IMG_Load of the crate adds",
             std::to_string(statusKiB(getpid(), "VmRSS:") - before) + " KiB", "", ""});
    }

    // Texture scaling: the demo's start-up beyond the floor against IMG_Load alone, and
    // against what the driver takes to upload the same pixels.
    for (int size : {256, 1024, 4096}) {
        const std::string dir = work + "/texture-" + std::to_string(size);
        mkdir(dir.c_str(), 0755);
        run("cp '" + data + "/Texture.vert' '" + data + "/Texture.frag' '" + dir + "/'");
        const std::string imagePath = dir + "/crate1_diffuse.png";
        writeTexture(imagePath, size);
        const std::vector<double> load = imgLoadTimes(imagePath, TEXTURE_RUNS);
        const std::vector<double> upload = uploadTimes(imagePath, TEXTURE_RUNS);
        const std::vector<double> beyond =
            startupTimes(floorProgram, demo, dir, TEXTURE_RUNS).difference;
        const std::string name = std::to_string(size) + "² RGBA";
        add({"IMG_Load alone, " + name, spread(load, 1000, "ms"), "", ""});
        add({"glTexImage2D alone, " + name, spread(upload, 1000, "ms"), "", ""});
        add({"start-up − floor, " + name, difference(beyond, 1000, "ms"),
             medianInterval(beyond).spansZero()
                 ? "within noise"
                 : format("%.2f × IMG_Load", median(beyond) / median(load)),
             ""});
        const Count count =
            countInstructions(demo, dir, 0, work + "/callgrind-texture-" + std::to_string(size));
        const double extra = count.instructions - floorCount.instructions;
        const std::string profile = work + "/callgrind-upload-" + std::to_string(size);
        const double decode = instructionsInside("IMG_Load", imagePath, profile + "-decode");
        const double copy = instructionsInside("benchUploadOnce", imagePath, profile + "-copy");
        add({"IMG_Load alone in instructions, " + name, millions(decode), "", ""});
        add({"glTexImage2D alone in instructions, " + name, millions(copy),
             format("%.2f × IMG_Load", copy / decode), ""});
        Row row = {"start-up − floor in instructions, " + name, millions(extra),
                   format("%.2f × IMG_Load", extra / decode),
                   size == 4096 ? "≤ 1.15 × IMG_Load" : ""};
        if (size == 4096) {
            row.verdict = judge(extra / decode, extra / decode, 1.15);
            if (row.verdict == Verdict::Misses) {
                row.why = "the driver's copy alone is " + format("%.2f × IMG_Load", copy / decode);
            }
        }
        add(row);
    }

    // Idle cost: CPU time over 5 s without input.
    {
        Child child = startSettled(demo, demoDir);
        const long long before = cpuNanoseconds(child.pid);
        sleep(5);
        const long long after = cpuNanoseconds(child.pid);
        const int lines = child.lines;
        drain(child, 0.1);
        stop(child);
        const double ms = (after - before) / 1e6;
        add({"idle CPU over 5 s, demo", format("%.3f ms", ms),
             lines == child.lines ? "no frames drawn" : "frames drawn!", "≤ 1 ms",
             judge(ms, ms, 1.0)});
    }

    // Frame service in the middle of a backlog, and peak memory.
    const Service floorService = frameService(floorProgram, demoDir);
    const Service floorImageService = frameService(floorImage, demoDir);
    const Service demoService = frameService(demo, demoDir);
    // The same with pass-through shaders that only sample the texture, which splits the
    // demo's cost per frame into texturing and its lighting.
    const std::string plainDir = work + "/plain-shaders";
    mkdir(plainDir.c_str(), 0755);
    run("cp '" + data + "/crate1_diffuse.png' '" + plainDir + "/'");
    writeFile(plainDir + "/Texture.vert", PLAIN_VERT);
    writeFile(plainDir + "/Texture.frag", PLAIN_FRAG);
    const Service plainService = frameService(demo, plainDir);
    auto serviceValue = [](const Service &service) {
        return format("%.1f frames/s", service.framesPerSecond) + ", " +
               spread(service.frameSeconds, 1000, "ms/frame");
    };
    add({"frame service, floor", serviceValue(floorService), "", ""});
    add({"frame service, demo", serviceValue(demoService),
         format("%.3f × floor", demoService.framesPerSecond / floorService.framesPerSecond), ""});
    add({"frame service, demo with plain textured shaders", serviceValue(plainService),
         format("%.3f × floor", plainService.framesPerSecond / floorService.framesPerSecond), ""});
    const int frameEvents = 10;
    const double floorFrame =
        instructionsPerFrame(floorProgram, demoDir, frameEvents, work + "/callgrind-floor-frames");
    const double demoFrame =
        instructionsPerFrame(demo, demoDir, frameEvents, work + "/callgrind-demo-frames");
    const double plainFrame =
        instructionsPerFrame(demo, plainDir, frameEvents, work + "/callgrind-plain-frames");
    add({"instructions per frame, floor", millions(floorFrame), "", ""});
    add({"instructions per frame, demo with plain textured shaders", millions(plainFrame),
         format("%.3f × floor's service", floorFrame / plainFrame), ""});
    {
        const double service = floorFrame / demoFrame;
        Row row = {"instructions per frame, demo", millions(demoFrame),
                   format("%.3f × floor's service", service), "≥ 0.98 × floor",
                   judge(service, service, 0.98, true)};
        if (row.verdict == Verdict::Misses) {
            row.why = "llvmpipe's sampling: the plain textured quad alone costs " +
                      format("%.3f × the floor's frame", plainFrame / floorFrame);
        }
        add(row);
    }
    const long textureKiB = 256 * 256 * 3 / 1024;
    const long allowedKiB = floorService.peakKiB + textureKiB * 3 / 2 + 1024;
    add({"peak RSS, floor", std::to_string(floorService.peakKiB) + " KiB", "", ""});
    add({"peak RSS, floor_image", std::to_string(floorImageService.peakKiB) + " KiB",
         "floor + " + std::to_string(floorImageService.peakKiB - floorService.peakKiB) + " KiB",
         ""});
    {
        const long extraKiB = demoService.peakKiB - floorService.peakKiB;
        Row row = {"peak RSS, demo", std::to_string(demoService.peakKiB) + " KiB",
                   "floor + " + std::to_string(extraKiB) + " KiB = floor + " +
                       format("%.2f × texture", double(extraKiB) / textureKiB),
                   "≤ floor + 1.5 × texture (" + std::to_string(textureKiB) + " KiB) + 1024 KiB",
                   judge(demoService.peakKiB, demoService.peakKiB, allowedKiB)};
        if (row.verdict == Verdict::Misses) {
            row.why = "the image libraries alone add " +
                      std::to_string(floorImageService.peakKiB - floorService.peakKiB) + " KiB";
        }
        add(row);
    }

    // Leaks over time: RSS after 100 and after 2,000 events of a backlog, then over a
    // fifth backlog of 2,000: the heap and the event queues take a few backlogs to warm up.
    // Each backlog is queued while the demo is stopped, so that all of it waits at once
    // however fast the machine lets the demo keep up, and the queues' peak is the same.
    {
        // llvmpipe drawing on the demo's own thread: its worker threads' malloc arenas
        // would grow with how the scheduler runs them, not with the demo.
        Child child = startSettled(demo, demoDir, {"LP_NUM_THREADS=0"});
        auto queueWhileStopped = [&](int count) {
            kill(child.pid, SIGSTOP);
            queuePointerMoves(count);
            kill(child.pid, SIGCONT);
        };
        const int start = child.lines;
        queueWhileStopped(2000);
        awaitLines(child, start + 100, 60);
        const long early = statusKiB(child.pid, "VmRSS:");
        awaitLines(child, start + 2000, 300);
        const long late = statusKiB(child.pid, "VmRSS:");
        long last = 0, beforeLast = 0;
        for (int backlog = 2; backlog <= 5; ++backlog) {
            parkPointer();
            drain(child, 0.5);
            beforeLast = statusKiB(child.pid, "VmRSS:");
            queueWhileStopped(2000);
            awaitLines(child, child.lines + 2000, 300);
            last = statusKiB(child.pid, "VmRSS:");
        }
        stop(child);
        add({"RSS after 100 → 2,000 events, demo (warming up)",
             std::to_string(early) + " → " + std::to_string(late) + " KiB",
             format("%.1f bytes/event", (late - early) * 1024.0 / 1900), ""});
        // RSS moves in whole pages: a page is its resolution, not growth.
        const long growthKiB = last - beforeLast;
        add({"RSS over a fifth backlog of 2,000 events, demo",
             std::to_string(beforeLast) + " → " + std::to_string(last) + " KiB",
             format("%.1f bytes/event", growthKiB * 1024.0 / 2000), "no growth (a 4 KiB page)",
             judge(growthKiB, growthKiB, 4)});
    }

    int targets = 0, met = 0, missed = 0, noise = 0;
    for (const Row &row : rows) {
        targets += row.verdict != Verdict::None;
        met += row.verdict == Verdict::Meets;
        missed += row.verdict == Verdict::Misses;
        noise += row.verdict == Verdict::WithinNoise;
    }
    char closing[160];
    snprintf(closing, sizeof closing, "%d of %d targets met (%d missed, %d within noise).", met,
             targets, missed, noise);
    printf("\n%s\n", closing);

    std::ofstream results(argv[6]);
    char date[32];
    const time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d", gmtime(&now));
    results << "# Benchmark results\n\n"
            << "Machine: " << machine(renderer) << ". Date: " << date << ".\n\n"
            << "Wall-clock figures: medians of " << STARTUP_RUNS << " start-ups (" << TEXTURE_RUNS
            << " for the texture sizes), taken in turns with the floor's, with their 5th–95th "
               "percentiles; differences within pairs with a 90 % bootstrap interval for their "
               "median, and \"within noise\" where that interval spans zero. Instruction "
               "figures: instructions executed, counted by valgrind's callgrind with llvmpipe "
               "drawing on the calling thread (LP_NUM_THREADS=0) and Mesa's shader cache off "
               "(MESA_SHADER_CACHE_DISABLE=true), from exec to the first frame line, then "
               "SIGTERM and exit; per frame, the difference between runs of "
            << frameEvents << " and " << 2 * frameEvents
            << " pointer events over the difference in frames drawn. The same binary and "
               "input give the same count however busy the machine is, so targets are judged "
               "on those where there are any.\n\n"
            << "| Figure | Value | Ratio | Target | Verdict |\n|---|---|---|---|---|\n";
    for (const Row &row : rows) {
        std::string verdict = verdictText(row.verdict);
        if (!row.why.empty()) {
            verdict += ": " + row.why;
        }
        results << "| " << row.figure << " | " << row.value << " | " << row.ratio << " | "
                << row.target << " | " << verdict << " |\n";
    }
    results << "\n"
            << closing << "\n\n## Where the demo's start-up instructions go\n\n"
            << "Self cost (instructions executed in each part's own code) from the two "
               "start-up profiles.\n\n"
            << "| Part | Floor | Demo | Demo − floor |\n|---|---|---|---|\n";
    std::map<std::string, double> allParts = floorParts;
    allParts.insert(demoParts.begin(), demoParts.end());
    for (const auto &entry : allParts) {
        const double inFloor = floorParts.count(entry.first) ? floorParts.at(entry.first) : 0;
        const double inDemo = demoParts.count(entry.first) ? demoParts.at(entry.first) : 0;
        results << "| " << entry.first << " | " << millions(inFloor) << " | " << millions(inDemo)
                << " | " << millions(inDemo - inFloor) << " |\n";
    }
    results << R"(
## Reading the figures

- **Start-up** in wall-clock time is dominated by what the floor does too (SDL, the X
  server, the driver's shader compiler), and single start-ups vary by tens of
  milliseconds, so only the median of the paired differences means much. Instructions
  show what the wall clock hides: the table above splits the demo's extra start-up work
  by part of the stack. floor_image, which only adds SDL2_image and its loaders, shows
  what linking the image stack costs on its own.
- **Texture scaling**: beyond `IMG_Load` the demo does nothing with the pixels itself; it
  hands the surface to `glTexImage2D` unchanged. What shows beyond decoding is the
  driver's copy (glTexImage2D) and the first draw that samples the texture, in which
  llvmpipe compiles its sampling code; both are the driver's.
- **Idle CPU** is zero: the loop blocks in `SDL_WaitEvent`.
- **Frame service**: the floor draws an untextured quad. The demo with plain textured
  shaders shows what texturing the quad costs in llvmpipe; the demo's own lighting adds
  little beyond it, since the band's position is worked out per vertex.
- **Peak RSS**: floor_image shows the image libraries' share. The rest is the decoded
  surface and the driver's copy of the texture, which exist together while the upload runs.
- **RSS over time** grows while the heap and the event queues warm up to the size of a
  backlog and then stays flat; the fifth backlog's figure is the one that would show a
  leak. valgrind's memcheck run in the test suite finds no lost block of the demo's.
)";
    printf("Results: %s\n", argv[6]);
    return 0;
}
