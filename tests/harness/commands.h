// commands: the other programs the tests run (X tools, weston's clients, valgrind), each
// with a bound, and whether they are installed.
#pragma once

#include <string>

// A bound on every wait for the demo or a command, there only to stop a hang: each wait
// ends as soon as its evidence (a line, a window, an exit) is there, so a loaded machine
// only makes it slower.
const int HANG_GUARD_MS = 60000;

// Output of a shell command, with its exit status in `status` when given (-1 if it did not
// exit by itself). One that runs past `timeoutMs` is killed, with all it started, and fails
// the test; so is one still running when the test binary ends.
std::string runCommand(const std::string &command, int *status = nullptr,
                       int timeoutMs = HANG_GUARD_MS);
// True where the program `tool` is on PATH; otherwise false, with the reason and the Debian
// package that has it.
bool toolInstalled(const std::string &tool, std::string *why);
