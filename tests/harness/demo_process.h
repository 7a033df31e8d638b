// demo_process: the demo as a process a test starts on a platform, waits for and ends.
#pragma once

#include "commands.h"
#include "platforms.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A demo started by a test. Going out of scope ends its whole process group (a message box
// lives in a forked child), on every path out of the test; when the test has failed by then,
// it first prints what the demo wrote and which windows are on the screen. Should the test
// binary itself die, a watcher process ends the group.
struct Demo {
    pid_t pid = -1; // also the id of its process group
    std::string dir;
    int exitStatus = -1; // set once it has been reaped
    Platform platform = Platform::X11;
    bool ended = false;       // its process group killed and the demo reaped
    bool displayGone = false; // its servers were taken away: no screen left to look at
    pid_t watcher = -1;       // ends the group when `watchFd` closes, as it does if we die
    int watchFd = -1;

    Demo() = default;
    Demo(Demo &&other) noexcept;
    Demo &operator=(Demo &&other) noexcept;
    Demo(const Demo &) = delete;
    Demo &operator=(const Demo &) = delete;
    ~Demo();
};

// Starts the demo in `dir` on `platform` with its output going to dir/stdout.txt and
// dir/stderr.txt. `env` adds or overrides variables; a value of "<unset>" removes one.
// SIGINT is left at its default, so the demo can be interrupted as from a terminal.
Demo startDemo(const std::string &dir, const EnvList &env = {}, Platform platform = Platform::X11);
// The same, run as `launcher`'s words followed by the demo's command (a tool such as valgrind).
Demo startDemoUnder(const std::vector<std::string> &launcher, const std::string &dir,
                    const EnvList &env = {}, Platform platform = Platform::X11);
// The bound on a wait for the demo unless a test sets its own: its platform's hang guards.
const int PLATFORM_GUARD = -1;
int guardMs(const Demo &demo, int timeoutMs);

// Waits up to `timeoutMs` for the demo to end; false if it is still running.
bool waitForExit(Demo &demo, int timeoutMs = PLATFORM_GUARD);
// The wine prefix the demo runs in, on a platform that runs it under wine.
std::string winePrefixOf(const Demo &demo);
// Kills what is left of the demo's process group (and, under wine, its wineserver and all
// that ran there) and reaps the demo.
void endDemo(Demo &demo);
// What the demo has written and what the screen shows, for a failure message.
std::string describeDemo(const Demo &demo);

std::vector<std::string> demoStdoutLines(const Demo &demo);
// Its standard error without the stack's own diagnostics (see withoutStackDiagnostics).
std::vector<std::string> demoStderrLines(const Demo &demo);

// Polls `condition` every 10 ms until it holds or `timeoutMs` has passed.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = HANG_GUARD_MS);
// Waits for the demo's first frame line; false if it ended or hung first.
bool waitForFirstFrame(Demo &demo);
// Waits for more than `lines` frame lines; false if the demo ended or hung first.
bool waitForFrames(Demo &demo, size_t lines, int timeoutMs = PLATFORM_GUARD);

// The message boxes the demo asked for, recorded by the preload shim as
// "flags|title|message|parent" lines.
std::vector<std::string> recordedMessageBoxes(const Demo &demo);
// Every demo a test starts preloads tests/preload_shim.cpp. This is the file where it
// marks the demo's wait for input, for the idle probe.
std::string idleFile(const Demo &demo);
// Environment for the shim to record the demo's message boxes in `dir` instead of showing
// them. `extra` adds the shim's other switches.
EnvList shimEnv(const std::string &dir, const EnvList &extra = {});
