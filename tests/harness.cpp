// harness: runs the real demo in a scratch folder on the test X server and watches it.
#include "harness.h"

#include <SDL_image.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <gtest/gtest.h>
#include <sstream>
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

Demo startDemo(const std::string &dir, const EnvList &env) {
    return startDemoUnder({}, dir, env);
}

Demo startDemoUnder(const std::vector<std::string> &launcher, const std::string &dir,
                    const EnvList &env) {
    Demo demo;
    demo.dir = dir;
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
        command.push_back(TESSOLUME_BINARY);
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

void endDemo(Demo &demo) {
    if (demo.pid <= 0) {
        return;
    }
    kill(-demo.pid, SIGKILL);
    if (demo.exitStatus < 0) {
        int status = 0;
        waitpid(demo.pid, &status, 0);
        demo.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

Demo::Demo(Demo &&other) noexcept
    : pid(std::exchange(other.pid, -1)), dir(std::move(other.dir)), exitStatus(other.exitStatus) {}

Demo &Demo::operator=(Demo &&other) noexcept {
    if (this != &other) {
        endDemo(*this);
        pid = std::exchange(other.pid, -1);
        dir = std::move(other.dir);
        exitStatus = other.exitStatus;
    }
    return *this;
}

Demo::~Demo() {
    if (pid > 0 && testing::Test::HasFailure()) {
        std::cerr << describeDemo(*this);
    }
    endDemo(*this);
}

// The names of the top-level windows on the test X server, one a line.
static std::string windowList() {
    std::string names;
    for (const std::string &line : splitLines(runCommand("xwininfo -root -children 2>&1"))) {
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
    text << "Windows on the screen:\n" << windowList();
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
        EXPECT_EQ(actual[at], "INFO: " + text);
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
    waitUntil([&] { return (found = findWindow(name, window)) || hasEnded(demo); });
    return found;
}

// True while the demo's main thread sleeps in SDL's wait for input: poll() or ppoll() on one
// descriptor with no timeout, asking for POLLIN | POLLPRI. Xlib's wait for a reply mid-frame
// polls with no timeout too, but for POLLIN alone. The call's number and arguments are in
// /proc, as "7 0x7ffd6dc791d0 0x1 0xffffffff ...", and the pollfd in the demo's memory.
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
    call >> number >> fds >> count >> timeout;
#if defined(__x86_64__)
    const long pollCall = 7, ppollCall = 271;
#else
#error "the poll system call numbers of this CPU are missing"
#endif
    const bool untimed = (number == pollCall && timeout == "0xffffffff") ||
                         (number == ppollCall && timeout == "0x0"); // no timespec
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
    const bool idle = waitUntil([&] {
        if (hasEnded(demo)) {
            return true;
        }
        lines = demoStdoutLines(demo).size();
        // Anything the server generated for the demo before this reply is in its socket now.
        runCommand("xdotool getmouselocation >/dev/null 2>&1");
        return sleepsAwaitingInput(demo) && demoStdoutLines(demo).size() == lines;
    });
    return idle && demo.exitStatus < 0 ? lines : 0;
}

std::string runCommand(const std::string &command, int *status) {
    // The X tools are not ours: keep a sanitizer build's runtime out of them.
    FILE *pipe = popen(("env -u LD_PRELOAD " + command).c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "popen " << command;
        return "";
    }
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int result = pclose(pipe);
    if (status) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return output;
}

bool findWindow(const std::string &name, WindowInfo *window) {
    // xwininfo lists every window, the message box's forked one included, as
    //   0x400002 "Tessolume": ("tessolume" "tessolume")  640x480+0+0  +0+0
    const std::string tree = runCommand("xwininfo -root -tree 2>/dev/null");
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

void movePointer(int x, int y) {
    int status = 0;
    runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y), &status);
    EXPECT_EQ(status, 0) << "xdotool mousemove failed";
}

SDL_Surface *screenshotWindow(const WindowInfo &window) {
    const std::string path = makeWorkDir() + "/screenshot.png";
    int status = 0;
    runCommand("import -window " + window.id + " " + path + " 2>&1", &status);
    if (status != 0) {
        ADD_FAILURE() << "import failed for window " << window.id;
        return nullptr;
    }
    SDL_Surface *loaded = IMG_Load(path.c_str());
    if (!loaded) {
        ADD_FAILURE() << "can't read screenshot: " << IMG_GetError();
        return nullptr;
    }
    SDL_Surface *rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    return rgb;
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
