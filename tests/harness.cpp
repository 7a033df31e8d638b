// harness: runs the real demo in a scratch folder on the test X server, the private weston
// or the big-endian X server, gives it input and watches it.
#include "harness.h"

#include <SDL_image.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <poll.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

const char *const PASS_THROUGH_VERT = R"(#version 300 es
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
out vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

const char *const PASS_THROUGH_FRAG = R"(#version 300 es
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec2 uv;
out vec4 colour;
void main() {
    // The counter starts at 1, so this keeps the uniform active and changes nothing.
    colour = texture(texSampler, uv) * min(CurrentRealTime, 1.0);
}
)";

static std::string testName() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

static std::string environment(const char *name) {
    const char *value = getenv(name);
    return value ? value : "";
}

const char *platformName(Platform platform) {
    switch (platform) {
    case Platform::X11:
        return "X11";
    case Platform::Wayland:
        return "Wayland";
    case Platform::XWayland:
        return "XWayland";
    case Platform::S390x:
        return "S390x";
    }
    return "?";
}

void PrintTo(Platform platform, std::ostream *os) {
    *os << platformName(platform);
}

static bool onWestonPlatform(Platform platform) {
    return platform == Platform::Wayland || platform == Platform::XWayland;
}

bool platformAvailable(Platform platform, std::string *why) {
    if (platform == Platform::S390x) {
        if (environment("TESSOLUME_S390X_DEMO").empty() ||
            environment("TESSOLUME_S390X_SYSROOT").empty() ||
            environment("TESSOLUME_BIG_ENDIAN_DISPLAY").empty()) {
            *why = "no s390x demo and big-endian X server set up for the tests: "
                   "scripts/test-big-endian.sh sets them up";
            return false;
        }
        return true;
    }
    if (platform == Platform::X11 ? environment("DISPLAY").empty()
                                  : environment("TESSOLUME_WAYLAND_SOCKET").empty()) {
        *why = std::string("no ") + platformName(platform) +
               " server set up for the tests: scripts/test.sh starts them";
        return false;
    }
    return true;
}

// The demo's command on `platform`: the host's build, or the s390x build under qemu with
// the s390x libraries from the sysroot.
static std::vector<std::string> demoCommand(Platform platform) {
    if (platform == Platform::S390x) {
        return {"qemu-s390x-static", "-L", environment("TESSOLUME_S390X_SYSROOT"),
                environment("TESSOLUME_S390X_DEMO")};
    }
    return {TESSOLUME_BINARY};
}

// What a demo on `platform` needs in its environment.
static EnvList platformEnv(Platform platform) {
    switch (platform) {
    case Platform::X11:
        return {};
    case Platform::Wayland:
        return {
            {"SDL_VIDEODRIVER", "wayland"},
            {"WAYLAND_DISPLAY", environment("TESSOLUME_WAYLAND_SOCKET")},
            {"XDG_RUNTIME_DIR", environment("TESSOLUME_WAYLAND_RUNTIME_DIR")},
            {"DISPLAY", "<unset>"},
#ifdef TESSOLUME_SANITIZE
            // The Wayland stack's own leaks at exit, which X11 runs do not have.
            {"LSAN_OPTIONS",
             "suppressions=" TESSOLUME_LSAN_WAYLAND_SUPPRESSIONS ":print_suppressions=0"},
#endif
        };
    case Platform::XWayland:
        return {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", environment("TESSOLUME_XWAYLAND_DISPLAY")}};
    case Platform::S390x:
        return {{"SDL_VIDEODRIVER", "x11"},
                {"DISPLAY", environment("TESSOLUME_BIG_ENDIAN_DISPLAY")}};
    }
    return {};
}

// The X server the demo's window is on (none on Wayland).
static std::string windowServer(Platform platform) {
    switch (platform) {
    case Platform::X11:
        return environment("DISPLAY");
    case Platform::Wayland:
    case Platform::XWayland:
        return environment("TESSOLUME_XWAYLAND_DISPLAY");
    case Platform::S390x:
        return environment("TESSOLUME_BIG_ENDIAN_DISPLAY");
    }
    return "";
}

// A command's prefix that points it at the X server where the demo's input goes in: the
// window's own, or on weston the one weston's own window is on.
static std::string onInputServer(Platform platform) {
    return "DISPLAY=" +
           (onWestonPlatform(platform) ? environment("TESSOLUME_WESTON_X_DISPLAY")
                                       : windowServer(platform)) +
           " ";
}

// The same for the X server the demo's window is on.
static std::string onWindowServer(Platform platform) {
    return "DISPLAY=" + windowServer(platform) + " ";
}

// The same for a Wayland client of the private weston.
static std::string onWeston() {
    return "XDG_RUNTIME_DIR=" + environment("TESSOLUME_WAYLAND_RUNTIME_DIR") +
           " WAYLAND_DISPLAY=" + environment("TESSOLUME_WAYLAND_SOCKET") + " ";
}

static SDL_Surface *screenshotOutput(const std::string &keepAs = "");

std::string makeWorkDir() {
    const std::string root = TESSOLUME_WORK_ROOT;
    mkdir(root.c_str(), 0755);
    std::string pattern = root + "/" + testName() + ".XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
    }
    return pattern;
}

std::string makeDemoDir() {
    const std::string dir = makeWorkDir();
    for (const char *file : {"Texture.vert", "Texture.frag", "crate1_diffuse.png"}) {
        copyFile(std::string(TESSOLUME_DATA_DIR) + "/" + file, dir + "/" + file);
    }
    return dir;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::string &path, const std::string &contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        ADD_FAILURE() << "couldn't write " << path;
    }
}

void copyFile(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "couldn't read " << from;
        return;
    }
    writeFile(to, readFile(from));
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Demo startDemo(const std::string &dir, const EnvList &env, Platform platform) {
    return startDemoUnder({}, dir, env, platform);
}

Demo startDemoUnder(const std::vector<std::string> &launcher, const std::string &dir,
                    const EnvList &extraEnv, Platform platform) {
    Demo demo;
    demo.dir = dir;
    demo.platform = platform;
    EnvList env = platformEnv(platform);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const std::string out = dir + "/stdout.txt";
    const std::string err = dir + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        for (const auto &[name, value] : env) {
            if (value == "<unset>") {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = open("/dev/null", O_RDONLY);
        if (outFd < 0 || errFd < 0 || nullFd < 0 || chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<std::string> command = launcher;
        for (const std::string &word : demoCommand(platform)) {
            command.push_back(word);
        }
        std::vector<char *> argv;
        for (std::string &word : command) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        return demo;
    }
    setpgid(pid, pid); // also here, so that the group exists before we signal it
    demo.pid = pid;
    return demo;
}

bool waitForExit(Demo &demo, int timeoutMs) {
    if (demo.exitStatus >= 0) {
        return true;
    }
    return waitUntil(
        [&] {
            int status = 0;
            if (waitpid(demo.pid, &status, WNOHANG) != demo.pid) {
                return false;
            }
            demo.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeoutMs);
}

// True once weston's screen is its empty desktop again: all but the pointer's few hundred
// pixels as in the screenshot taken when it started.
static bool westonScreenIsEmpty() {
    SDL_Surface *empty = IMG_Load(environment("TESSOLUME_WESTON_EMPTY_SCREEN").c_str());
    SDL_Surface *emptyRgba =
        empty ? SDL_ConvertSurfaceFormat(empty, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_Surface *now = screenshotOutput();
    long differing = 0;
    if (emptyRgba && now && emptyRgba->w == now->w && emptyRgba->h == now->h) {
        for (int y = 0; y < now->h; ++y) {
            const Uint32 *a = reinterpret_cast<const Uint32 *>(
                static_cast<const Uint8 *>(now->pixels) + y * now->pitch);
            const Uint32 *b = reinterpret_cast<const Uint32 *>(
                static_cast<const Uint8 *>(emptyRgba->pixels) + y * emptyRgba->pitch);
            for (int x = 0; x < now->w; ++x) {
                differing += a[x] != b[x];
            }
        }
    } else {
        differing = -1;
    }
    SDL_FreeSurface(empty);
    SDL_FreeSurface(emptyRgba);
    SDL_FreeSurface(now);
    return differing >= 0 && differing < 2000;
}

void endDemo(Demo &demo) {
    if (demo.pid <= 0 || demo.ended) {
        return;
    }
    demo.ended = true;
    kill(-demo.pid, SIGKILL);
    if (demo.exitStatus < 0) {
        int status = 0;
        waitpid(demo.pid, &status, 0);
        demo.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The next test must not find this demo's window on weston's screen.
    if (onWestonPlatform(demo.platform) && !environment("TESSOLUME_WESTON_EMPTY_SCREEN").empty()) {
        EXPECT_TRUE(waitUntil(westonScreenIsEmpty)) << "the demo's window stayed on the screen";
    }
}

Demo::Demo(Demo &&other) noexcept
    : pid(std::exchange(other.pid, -1)), dir(std::move(other.dir)), exitStatus(other.exitStatus),
      platform(other.platform), ended(other.ended) {}

Demo &Demo::operator=(Demo &&other) noexcept {
    if (this != &other) {
        endDemo(*this);
        pid = std::exchange(other.pid, -1);
        dir = std::move(other.dir);
        exitStatus = other.exitStatus;
        platform = other.platform;
        ended = other.ended;
    }
    return *this;
}

Demo::~Demo() {
    if (pid > 0 && testing::Test::HasFailure()) {
        std::cerr << describeDemo(*this);
    }
    endDemo(*this);
}

// The names of the top-level windows on the demo's X server, one a line.
static std::string windowList(Platform platform) {
    if (platform == Platform::Wayland) {
        const std::string path = makeWorkDir() + "/weston-output.png";
        SDL_FreeSurface(screenshotOutput(path));
        return "    (Wayland has no list to read: weston's output is in " + path + ")\n";
    }
    std::string names;
    const std::string command = onWindowServer(platform) + "xwininfo -root -children 2>&1";
    for (const std::string &line : splitLines(runCommand(command))) {
        if (line.find('"') != std::string::npos || line.find("rror") != std::string::npos) {
            names += "    " + line + "\n";
        }
    }
    return names.empty() ? "    (none)\n" : names;
}

std::string describeDemo(const Demo &demo) {
    std::ostringstream text;
    text << "The demo in " << demo.dir << " (pid " << demo.pid << ", "
         << (demo.exitStatus >= 0 ? "exit status " + std::to_string(demo.exitStatus)
                                  : std::string("still running"))
         << ") wrote " << demoStdoutLines(demo).size() << " lines to stdout, and to stderr:\n";
    for (const std::string &line : splitLines(readFile(demo.dir + "/stderr.txt"))) {
        text << "    " << line << "\n";
    }
    text << "Windows on the screen:\n" << windowList(demo.platform);
    return text.str();
}

std::vector<std::string> demoStdoutLines(const Demo &demo) {
    return splitLines(readFile(demo.dir + "/stdout.txt"));
}

std::vector<std::string> demoStderrLines(const Demo &demo) {
    std::vector<std::string> lines;
    for (const std::string &line : splitLines(readFile(demo.dir + "/stderr.txt"))) {
        // AddressSanitizer announces each allocation it refuses, as the test asked it to;
        // the refusal itself is what the program must handle.
        if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

const char *const DRIVER_LOG = "<driver log>";
const char *const LIBPNG_LINES = "<libpng's lines>";

static bool isLibpngLine(const std::string &line) {
    return line.rfind("libpng warning: ", 0) == 0 || line.rfind("libpng error: ", 0) == 0;
}

// Between the program's part of an expected line and the start of a library's reason.
static const char LIBRARY_REASON_MARK = '\x1f';

std::string withLibraryReason(const std::string &programPart, const std::string &reasonStart) {
    return programPart + LIBRARY_REASON_MARK + reasonStart;
}

std::string imageLoadFailed(const std::string &reasonStart) {
    return withLibraryReason("Loading image crate1_diffuse.png failed with error: ", reasonStart);
}

// Whether a line of the demo's standard error is SDL_Log's line for `text`.
static bool isLogLine(const std::string &line, const std::string &text) {
    const size_t mark = text.find(LIBRARY_REASON_MARK);
    if (mark == std::string::npos) {
        return line == "INFO: " + text;
    }
    const std::string start = "INFO: " + text.substr(0, mark) + text.substr(mark + 1);
    return line.rfind(start, 0) == 0;
}

void expectLogLines(const std::vector<std::string> &actual,
                    const std::vector<std::string> &expected) {
    size_t at = 0;
    for (const std::string &text : expected) {
        if (text == LIBPNG_LINES) {
            while (at < actual.size() && isLibpngLine(actual[at])) {
                ++at;
            }
            continue;
        }
        ASSERT_LT(at, actual.size()) << "missing line: " << text;
        if (text == DRIVER_LOG) {
            EXPECT_GT(actual[at].size(), 6u) << "empty driver log";
            EXPECT_EQ(actual[at].rfind("INFO: ", 0), 0u) << actual[at];
            // Continuation lines of the same log carry no prefix.
            for (++at; at < actual.size() && actual[at].rfind("INFO: ", 0) != 0; ++at) {
            }
            continue;
        }
        EXPECT_TRUE(isLogLine(actual[at], text))
            << "line " << at + 1 << ": " << actual[at]
            << "\nexpected: INFO: " << text.substr(0, text.find(LIBRARY_REASON_MARK))
            << (text.find(LIBRARY_REASON_MARK) == std::string::npos
                    ? ""
                    : "<the library's reason, starting with \"" +
                          text.substr(text.find(LIBRARY_REASON_MARK) + 1) + "\">");
        ++at;
    }
    EXPECT_EQ(at, actual.size()) << "unexpected line: " << (at < actual.size() ? actual[at] : "");
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Reaps the demo if it has ended; true then.
static bool hasEnded(Demo &demo) {
    return waitForExit(demo, 0);
}

bool waitForFirstFrame(Demo &demo) {
    return waitForFrames(demo, 0);
}

bool waitForFrames(Demo &demo, size_t lines) {
    bool ended = false;
    const bool drawn = waitUntil([&] {
        // Read after the exit check, so that the lines of a demo that just ended still count.
        ended = hasEnded(demo);
        return demoStdoutLines(demo).size() > lines || ended;
    });
    return drawn && demoStdoutLines(demo).size() > lines;
}

bool waitForWindow(Demo &demo, const std::string &name, WindowInfo *window) {
    bool found = false;
    waitUntil([&] { return (found = findWindow(demo, name, window)) || hasEnded(demo); });
    // weston's window manager for XWayland places a window after it is mapped, and the demo
    // hears of that as a move: once the demo is idle, the window is where it stays.
    if (found && demo.platform == Platform::XWayland) {
        found = waitForFirstFrame(demo) && waitForIdle(demo) > 0 && findWindow(demo, name, window);
    }
    return found;
}

// True while the demo's main thread sleeps in SDL's wait for input: poll() or ppoll() on one
// descriptor with no timeout, asking for POLLIN | POLLPRI. Xlib's wait for a reply mid-frame
// polls with no timeout too, but for POLLIN alone. The call's number and arguments are in
// /proc, as "7 0x7ffd6dc791d0 0x1 0xffffffff ...", and the pollfd in the demo's memory.
// Under qemu they are qemu's own on the host, which makes the s390x demo's poll a ppoll
// there, with the pollfd copied in the host's byte order.
static bool sleepsAwaitingInput(const Demo &demo) {
    const std::string task =
        "/proc/" + std::to_string(demo.pid) + "/task/" + std::to_string(demo.pid);
    const std::string stat = readFile(task + "/stat");
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos || stat.compare(afterName, 3, ") S") != 0) {
        return false;
    }
    std::istringstream call(readFile(task + "/syscall"));
    long number = -1;
    std::string fds, count, timeout;
    // A thread outside a system call shows "running" or just "-1 ...".
    if (!(call >> number >> fds >> count >> timeout) || timeout.rfind("0x", 0) != 0) {
        return false;
    }
#if defined(__x86_64__)
    const long pollCall = 7, ppollCall = 271;
#else
#error "the poll system call numbers of this CPU are missing"
#endif
    // poll's timeout is an int, -1 for none; the kernel reads its low 32 bits, whatever
    // the C library left in the rest of the register (glibc 2.41 sign-extends it).
    const unsigned long long timeoutWord = std::stoull(timeout, nullptr, 16);
    const bool untimed = (number == pollCall && (timeoutWord & 0xffffffffu) == 0xffffffffu) ||
                         (number == ppollCall && timeoutWord == 0); // no timespec
    if (!untimed || count != "0x1") {
        return false;
    }
    pollfd watched = {};
    const int memory = open(("/proc/" + std::to_string(demo.pid) + "/mem").c_str(), O_RDONLY);
    const off_t address = static_cast<off_t>(std::stoull(fds, nullptr, 16));
    const bool read = memory >= 0 && pread(memory, &watched, sizeof watched, address) ==
                                         static_cast<ssize_t>(sizeof watched);
    if (memory >= 0) {
        close(memory);
    }
    return read && watched.events == (POLLIN | POLLPRI);
}

size_t waitForIdle(Demo &demo) {
    size_t lines = 0;
    bool roundTripFailed = false;
    const bool idle = waitUntil([&] {
        if (hasEnded(demo)) {
            return true;
        }
        lines = demoStdoutLines(demo).size();
        // Anything the servers generated for the demo before these replies is in its
        // socket now: the input server's events, and what weston made of them.
        runCommand(onInputServer(demo.platform) + "xdotool getmouselocation >/dev/null 2>&1");
        if (demo.platform == Platform::XWayland) {
            runCommand(onWindowServer(demo.platform) + "xdotool getmouselocation >/dev/null 2>&1");
        } else if (demo.platform == Platform::Wayland) {
            int status = 0;
            runCommand(onWeston() + "wayland-info >/dev/null 2>&1", &status);
            if (status != 0) {
                ADD_FAILURE() << "wayland-info failed (status " << status
                              << "): no round trip to weston";
                return roundTripFailed = true;
            }
        }
        return sleepsAwaitingInput(demo) && demoStdoutLines(demo).size() == lines;
    });
    return idle && !roundTripFailed && demo.exitStatus < 0 ? lines : 0;
}

std::string runCommand(const std::string &command, int *status, int timeoutMs) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return "";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that a command that hangs goes with all it started, and
        // gone with us should we die first.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The X tools are not ours: keep a sanitizer build's runtime out of them.
        unsetenv("LD_PRELOAD");
        dup2(out[1], STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        ADD_FAILURE() << "fork: " << strerror(errno);
        return "";
    }
    setpgid(pid, pid);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable = {out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            hung = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            break;
        }
        output.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    close(out[0]);
    // Its output ends when it does, or when whatever it left holding the pipe does.
    if (hung) {
        kill(-pid, SIGKILL);
    }
    // Anything it left in its group goes too; its id stays taken until it is reaped.
    siginfo_t ended = {};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);
    int result = 0;
    while (waitpid(pid, &result, 0) < 0 && errno == EINTR) {
    }
    if (hung) {
        ADD_FAILURE() << "`" << command << "` did not end within " << timeoutMs / 1000
                      << " s: killed";
    }
    if (status) {
        *status = WIFEXITED(result) && !hung ? WEXITSTATUS(result) : -1;
    }
    return output;
}

// A screenshot file's pixels in `format`, or nullptr after a failure.
static SDL_Surface *loadScreenshot(const std::string &path, Uint32 format) {
    SDL_Surface *loaded = IMG_Load(path.c_str());
    if (!loaded) {
        ADD_FAILURE() << "can't read screenshot " << path << ": " << IMG_GetError();
        return nullptr;
    }
    SDL_Surface *converted = SDL_ConvertSurfaceFormat(loaded, format, 0);
    SDL_FreeSurface(loaded);
    return converted;
}

// The whole of weston's output as weston-screenshooter saves it, in SDL_PIXELFORMAT_RGBA32;
// `keepAs` keeps the file. Parts no surface covers opaquely read as alpha 0.
static SDL_Surface *screenshotOutput(const std::string &keepAs) {
    const std::string dir = makeWorkDir();
    int status = 0;
    // It writes wayland-screenshot-<date>.png into its working folder.
    runCommand(onWeston() + "sh -c 'cd \"" + dir + "\" && exec weston-screenshooter' 2>&1",
               &status);
    std::string file;
    for (const std::string &name : splitLines(runCommand("ls \"" + dir + "\""))) {
        if (name.rfind("wayland-screenshot", 0) == 0) {
            file = dir + "/" + name;
        }
    }
    if (status != 0 || file.empty()) {
        ADD_FAILURE() << "weston-screenshooter saved nothing";
        return nullptr;
    }
    SDL_Surface *rgba = loadScreenshot(file, SDL_PIXELFORMAT_RGBA32);
    if (!keepAs.empty()) {
        rename(file.c_str(), keepAs.c_str());
    } else {
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
    return rgba;
}

// On Wayland the demo's window is found by its contents: the black margin above and below
// the quad (the demo's clear colour) spans rows of the window from edge to edge, and
// nothing else on weston's screen is that long a run of pure black: not its desktop, not
// libdecor's title bar or shadow, not the pointer. The margin's alpha in the screenshot is
// weston's to choose (0 in weston 10, opaque in weston 14), so only its colour is read.
static bool findWaylandWindow(WindowInfo *window) {
    SDL_Surface *output = screenshotOutput();
    if (!output) {
        return false;
    }
    const int shortestMargin = output->w / 4;
    int top = -1, bottom = -1;
    std::map<int, int> lefts, rights; // how many margin rows start or end at each column
    for (int y = 0; y < output->h; ++y) {
        const Uint8 *row = static_cast<const Uint8 *>(output->pixels) + y * output->pitch;
        int longestStart = 0, longest = 0;
        for (int x = 0, start = 0; x <= output->w; ++x) {
            const Uint8 *p = row + 4 * x;
            if (x < output->w && p[0] == 0 && p[1] == 0 && p[2] == 0) {
                continue;
            }
            if (x - start > longest) {
                longest = x - start, longestStart = start;
            }
            start = x + 1;
        }
        if (longest >= shortestMargin) {
            top = top < 0 ? y : top;
            bottom = y;
            ++lefts[longestStart];
            ++rights[longestStart + longest];
        }
    }
    SDL_FreeSurface(output);
    if (top < 0) {
        return false;
    }
    // The pointer, lying against the margin, lengthens a few rows' runs: most rows give the edge.
    const auto mostCommon = [](const std::map<int, int> &counts) {
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto &a, const auto &b) { return a.second < b.second; })
            ->first;
    };
    const int left = mostCommon(lefts), right = mostCommon(rights);
    *window = {"", left, top, right - left, bottom - top + 1};
    return true;
}

bool findWindow(const Demo &demo, const std::string &name, WindowInfo *window) {
    if (demo.platform == Platform::Wayland) {
        return findWaylandWindow(window);
    }
    // xwininfo lists every window, the message box's forked one included, as
    //   0x400002 "Tessolume": ("tessolume" "tessolume")  640x480+0+0  +0+0
    // where the last position is on the screen (with a window manager, such as XWayland's,
    // the one before it is within the frame).
    const std::string tree =
        runCommand(onWindowServer(demo.platform) + "xwininfo -root -tree 2>/dev/null");
    const std::string quotedName = " \"" + name + "\":";
    for (const std::string &line : splitLines(tree)) {
        const size_t nameAt = line.find(quotedName);
        if (nameAt == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(nameAt + quotedName.size()));
        std::vector<std::string> tokens;
        for (std::string token; fields >> token;) {
            tokens.push_back(token);
        }
        WindowInfo found;
        found.id = line.substr(0, nameAt);
        found.id.erase(0, found.id.find_first_not_of(' '));
        if (tokens.size() < 2 ||
            sscanf(tokens[tokens.size() - 2].c_str(), "%dx%d", &found.width, &found.height) != 2 ||
            sscanf(tokens.back().c_str(), "%d%d", &found.x, &found.y) != 2) {
            continue;
        }
        *window = found;
        return true;
    }
    return false;
}

static void xdotool(const Demo &demo, const std::string &words) {
    int status = 0;
    runCommand(onInputServer(demo.platform) + "xdotool " + words, &status);
    EXPECT_EQ(status, 0) << "xdotool " << words << " failed";
}

void movePointer(const Demo &demo, int x, int y) {
    xdotool(demo, "mousemove " + std::to_string(x) + " " + std::to_string(y));
}

void pressButton(const Demo &demo) {
    xdotool(demo, "mousedown 1");
}

void releaseButton(const Demo &demo) {
    xdotool(demo, "mouseup 1");
}

SDL_Surface *screenshotWindow(const Demo &demo, const WindowInfo &window) {
    if (onWestonPlatform(demo.platform)) {
        // weston composes the window into its output: read that and cut the window out.
        SDL_Surface *output = screenshotOutput();
        if (!output) {
            return nullptr;
        }
        SDL_Surface *rgb = SDL_CreateRGBSurfaceWithFormat(0, window.width, window.height, 24,
                                                          SDL_PIXELFORMAT_RGB24);
        SDL_SetSurfaceBlendMode(output, SDL_BLENDMODE_NONE);
        SDL_Rect area = {window.x, window.y, window.width, window.height};
        SDL_BlitSurface(output, &area, rgb, nullptr);
        SDL_FreeSurface(output);
        return rgb;
    }
    const std::string path = makeWorkDir() + "/screenshot.png";
    int status = 0;
    runCommand(onWindowServer(demo.platform) + "import -window " + window.id + " " + path + " 2>&1",
               &status);
    if (status != 0) {
        ADD_FAILURE() << "import failed for window " << window.id;
        return nullptr;
    }
    return loadScreenshot(path, SDL_PIXELFORMAT_RGB24);
}

Rgb pixelAt(const SDL_Surface *rgb24, int x, int y) {
    const Uint8 *p = static_cast<const Uint8 *>(rgb24->pixels) + y * rgb24->pitch + 3 * x;
    return {p[0], p[1], p[2]};
}

std::string toString(const Rgb &colour) {
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
           std::to_string(colour.b) + ")";
}

std::vector<std::string> recordedMessageBoxes(const Demo &demo) {
    return splitLines(readFile(demo.dir + "/msgboxes.txt"));
}

EnvList shimEnv(const std::string &dir, const EnvList &extra) {
    // Added to what is preloaded already: a sanitizer build needs its runtime first.
    const char *preloaded = getenv("LD_PRELOAD");
    const std::string preload =
        preloaded && *preloaded ? std::string(preloaded) + " " + TESSOLUME_SHIM : TESSOLUME_SHIM;
    EnvList env = {{"LD_PRELOAD", preload}, {"TESSOLUME_TEST_MSGBOX_LOG", dir + "/msgboxes.txt"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}
