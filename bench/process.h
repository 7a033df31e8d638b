// process: how the benchmark runs a program: started in a folder of its inputs with the
// environment it is given, its frame lines read as they come, and ended; and how the
// benchmark stops when a program cannot be run.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// A program as the benchmark runs it: its binary, started in a folder holding its inputs.
struct Program {
    std::string key;  // in figure keys and the JSON: "demo", "job-floor", ...
    std::string name; // in the report: "demo", "job floor", ...
    std::string binary;
    std::string dir;
};

// A running program; it prints one line a frame.
struct Child {
    pid_t pid = -1;
    int out = -1; // read end of its standard output
    int lines = 0;
    bool closed = false; // its standard output reached its end
    Clock::time_point firstLine;
    // Once reaped: user + system time of it and of every child it reaped in turn.
    double cpuSeconds = 0;
};

// Every wait for a program has this bound; it only guards against a hang.
const double HANG_GUARD_SECONDS = 600;

[[noreturn]] void fail(const std::string &what);

double secondsSince(Clock::time_point start);

// Starts `command` in `dir` in a process group of its own, with `env` added and its
// standard output piped to us, its errors to `errors` (or nowhere); it dies with this
// process.
Child spawn(const std::vector<std::string> &command, const std::string &dir,
            const std::vector<std::string> &env, const std::string &errors = "");

// Waits until the child has printed `count` lines in all; returns when each new one came.
std::vector<Clock::time_point> awaitLines(Child &child, int count,
                                          double timeoutSeconds = HANG_GUARD_SECONDS);
// Lines that arrive within `quietSeconds` of each other, until none comes for that long.
void drain(Child &child, double quietSeconds);
// The first frame line, or the benchmark stops.
void awaitFirstFrame(Child &child, const Program &program);
// The first frame line; false, with the child stopped, where it ended without one or gave
// up: the demo shows a failure in a message box titled "Error" and waits for it to be
// answered; or where it drew none within `guardSeconds`.
bool awaitFirstFrameOrStop(Child &child, double guardSeconds = HANG_GUARD_SECONDS);

// Kills the child's process group and reaps it.
void stop(Child &child);
// Asks the child to quit with SIGTERM, lets its last lines arrive and reaps it.
void quit(Child &child);
// Reaps a child that ends by itself, once its output has closed; its exit status.
int awaitExit(Child &child);

// A shell command (a tool such as xdotool) with a hang guard, which must succeed.
void runTool(const std::string &command);
