// demo_process: the demo as a process a test starts on a platform, waits for and ends.
#include "demo_process.h"

#include "log_lines.h"
#include "screen.h"
#include "work_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

Demo::Demo(Demo &&other) noexcept
    : pid(std::exchange(other.pid, -1)), dir(std::move(other.dir)), exitStatus(other.exitStatus),
      platform(other.platform), ended(other.ended), displayGone(other.displayGone),
      watcher(std::exchange(other.watcher, -1)), watchFd(std::exchange(other.watchFd, -1)) {}

Demo &Demo::operator=(Demo &&other) noexcept {
    if (this != &other) {
        endDemo(*this);
        pid = std::exchange(other.pid, -1);
        dir = std::move(other.dir);
        exitStatus = other.exitStatus;
        platform = other.platform;
        ended = other.ended;
        displayGone = other.displayGone;
        watcher = std::exchange(other.watcher, -1);
        watchFd = std::exchange(other.watchFd, -1);
    }
    return *this;
}

Demo::~Demo() {
    if (pid > 0 && testing::Test::HasFailure()) {
        std::cerr << describeDemo(*this);
    }
    endDemo(*this);
}

// In the demo's child, before it runs the demo: its environment and files.
[[noreturn]] static void execDemo(const std::vector<std::string> &command, const EnvList &env,
                                  const std::string &dir) {
    setpgid(0, 0);
    // Ends with the test binary, however that ends; its message box's child is the watcher's.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    for (const auto &[name, value] : env) {
        if (value == "<unset>") {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    const int outFd = open((dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nullFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nullFd < 0 || chdir(dir.c_str()) != 0) {
        _exit(126);
    }
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<std::string> words = command;
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// A process that kills the group `group` once the pipe's other end closes: when the test
// ends the demo, or when the test binary dies and the kernel closes it.
static pid_t startWatcher(pid_t group, int readEnd) {
    const pid_t watcher = fork();
    if (watcher == 0) {
        // Nothing of ours but the pipe: not the pipes of other demos, which must close when
        // we die, nor our output, which ctest reads to its end.
        const int nullFd = open("/dev/null", O_RDWR);
        dup2(nullFd, 0);
        dup2(nullFd, 1);
        dup2(nullFd, 2);
        dup2(readEnd, 3);
        closefrom(4);
        char byte;
        while (read(3, &byte, 1) < 0 && errno == EINTR) {
        }
        kill(-group, SIGKILL);
        _exit(0);
    }
    return watcher;
}

std::string winePrefixOf(const Demo &demo) {
    return demo.dir + "/wine-prefix";
}

// A copy of the platform's pristine prefix at `prefix`: its files linked, but the registry's,
// which the wineserver writes, copied.
static bool copyWinePrefix(Platform platform, const std::string &prefix) {
    const std::string pristine = valueOf(platformRow(platform).winePrefix);
    int status = 0;
    const std::string output =
        runCommand("cp -al '" + pristine + "' '" + prefix + "' && cp --remove-destination '" +
                       pristine + "'/*.reg '" + prefix + "/' 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << "copying the wine prefix " << pristine << " failed: " << output;
    return status == 0;
}

// Ends the wineserver of the demo's prefix, and with it every program it runs there, and
// removes the copy.
static void endWinePrefix(const Demo &demo) {
    const std::string prefix = "WINEPREFIX='" + winePrefixOf(demo) + "' ";
    int status = 0;
    const std::string output =
        runCommand(prefix + "wineserver -k 2>/dev/null; " + prefix + "wineserver -w && rm -rf '" +
                       winePrefixOf(demo) + "' 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << "ending the wineserver of " << winePrefixOf(demo) << ": " << output;
}

Demo startDemo(const std::string &dir, const EnvList &env, Platform platform) {
    return startDemoUnder({}, dir, env, platform);
}

Demo startDemoUnder(const std::vector<std::string> &launcher, const std::string &dir,
                    const EnvList &extraEnv, Platform platform) {
    Demo demo;
    demo.dir = dir;
    demo.platform = platform;
    // The shim is added to what is preloaded already: a sanitizer build needs its runtime
    // first. A platform without one preloads nothing.
    const char *preloaded = getenv("LD_PRELOAD");
    const std::string shim = demoShim(platform);
    EnvList env = {{"LD_PRELOAD", shim == "<unset>"         ? shim
                                  : preloaded && *preloaded ? std::string(preloaded) + " " + shim
                                                            : shim},
                   {"TESSOLUME_TEST_IDLE_FILE", idleFile(demo)}};
    if (runsUnderWine(platform)) {
        if (!copyWinePrefix(platform, winePrefixOf(demo))) {
            return demo;
        }
        env.emplace_back("WINEPREFIX", winePrefixOf(demo));
    }
    const EnvList platformEnv = demoEnvironment(platform);
    env.insert(env.end(), platformEnv.begin(), platformEnv.end());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> command = launcher;
    for (const std::string &word : demoCommand(platform)) {
        command.push_back(word);
    }
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return demo;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execDemo(command, env, dir);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(watch[0]);
        close(watch[1]);
        return demo;
    }
    setpgid(pid, pid); // also here, so that the group exists before we signal it
    demo.pid = pid;
    demo.watcher = startWatcher(pid, watch[0]);
    close(watch[0]);
    if (demo.watcher < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(watch[1]);
        endDemo(demo); // nothing would end its group should we die
        return demo;
    }
    demo.watchFd = watch[1];
    return demo;
}

// The status of a child that has ended, as a shell shows it.
static int exitStatusOf(const siginfo_t &ended) {
    return ended.si_code == CLD_EXITED ? ended.si_status : 128 + ended.si_status;
}

int guardMs(const Demo &demo, int timeoutMs) {
    return timeoutMs == PLATFORM_GUARD ? platformRow(demo.platform).hangGuards * HANG_GUARD_MS
                                       : timeoutMs;
}

bool waitForExit(Demo &demo, int timeoutMs) {
    if (demo.exitStatus >= 0) {
        return true;
    }
    // Seen, not reaped: until endDemo reaps it, its id (and its group's) stays taken, so
    // that killing the group can never reach another process that got the id since.
    return waitUntil(
        [&] {
            siginfo_t ended = {};
            if (waitid(P_PID, static_cast<id_t>(demo.pid), &ended, WEXITED | WNOHANG | WNOWAIT) !=
                    0 ||
                ended.si_pid != demo.pid) {
                return false;
            }
            demo.exitStatus = exitStatusOf(ended);
            return true;
        },
        guardMs(demo, timeoutMs));
}

void endDemo(Demo &demo) {
    if (demo.pid <= 0 || demo.ended) {
        return;
    }
    demo.ended = true;
    // The group is killed, by the watcher and again here, before the demo is reaped.
    if (demo.watchFd >= 0) {
        close(demo.watchFd);
        demo.watchFd = -1;
        waitpid(demo.watcher, nullptr, 0);
        demo.watcher = -1;
    }
    kill(-demo.pid, SIGKILL);
    int status = 0;
    while (waitpid(demo.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (demo.exitStatus < 0) {
        demo.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (runsUnderWine(demo.platform)) {
        endWinePrefix(demo);
    }
    if (!demo.displayGone) {
        waitUntilWindowsGone(demo);
    }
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
    if (!demo.displayGone) {
        text << "Windows on the screen:\n" << windowList(demo.platform);
    }
    return text.str();
}

std::vector<std::string> demoStdoutLines(const Demo &demo) {
    return splitLines(readFile(demo.dir + "/stdout.txt"));
}

std::vector<std::string> demoStderrLines(const Demo &demo) {
    std::vector<std::string> lines;
    for (std::string line : splitLines(readFile(demo.dir + "/stderr.txt"))) {
        // SDL on Windows ends its log lines as Windows ends lines of text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // AddressSanitizer announces each allocation it refuses, as the test asked it to;
        // the refusal itself is what the program must handle.
        if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) {
            lines.push_back(line);
        }
    }
    return withoutStackDiagnostics(lines);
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

bool waitForFirstFrame(Demo &demo) {
    return waitForFrames(demo, 0);
}

bool waitForFrames(Demo &demo, size_t lines, int timeoutMs) {
    bool ended = false;
    const bool drawn = waitUntil(
        [&] {
            // Read after the exit check, so that the lines of a demo that just ended count.
            ended = waitForExit(demo, 0);
            return demoStdoutLines(demo).size() > lines || ended;
        },
        guardMs(demo, timeoutMs));
    return drawn && demoStdoutLines(demo).size() > lines;
}

std::vector<std::string> recordedMessageBoxes(const Demo &demo) {
    return splitLines(readFile(demo.dir + "/msgboxes.txt"));
}

std::string idleFile(const Demo &demo) {
    return demo.dir + "/awaiting-input";
}

EnvList shimEnv(const std::string &dir, const EnvList &extra) {
    EnvList env = {{"TESSOLUME_TEST_MSGBOX_LOG", dir + "/msgboxes.txt"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}
