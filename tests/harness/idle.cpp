// idle: whether the demo has drawn a frame for every event sent to it so far, read from
// the round trips of its platform, the preloaded shim's mark and the state of its main
// thread in /proc.
#include "idle.h"

#include "commands.h"
#include "proc_stat.h"
#include "screen.h"
#include "work_files.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

// The preloaded shim marks the main thread as in that wait, and the kernel shows it asleep.
// Asleep, not just marked: the kernel wakes it as soon as input reaches its socket, and the
// shim's mark clears only once it runs again. Under qemu the thread is qemu's, asleep in the
// host's call.
bool sleepsAwaitingInput(const Demo &demo) {
    if (readFile(idleFile(demo)) != std::string(1, '\1')) {
        return false;
    }
    const ProcStat mainThread = readThreadStat(demo.pid, demo.pid);
    return mainThread.read && mainThread.state == 'S' &&
           readFile(idleFile(demo)) == std::string(1, '\1');
}

size_t waitForIdle(Demo &demo, int timeoutMs) {
    size_t lines = 0;
    bool roundTripFailed = false;
    const bool idle = waitUntil(
        [&] {
            if (waitForExit(demo, 0)) {
                return true;
            }
            lines = demoStdoutLines(demo).size();
            // Anything the servers generated for the demo before these replies is in its
            // socket now: the input server's events, and what a compositor made of them.
            for (const std::string &roundTrip : roundTripCommands(demo.platform)) {
                int status = 0;
                runCommand(roundTrip + " >/dev/null 2>&1", &status);
                if (status != 0) {
                    ADD_FAILURE() << "`" << roundTrip << "` failed (status " << status
                                  << "): no round trip";
                    return roundTripFailed = true;
                }
            }
            return sleepsAwaitingInput(demo) && demoStdoutLines(demo).size() == lines;
        },
        guardMs(demo, timeoutMs));
    return idle && !roundTripFailed && demo.exitStatus < 0 ? lines : 0;
}

bool drawThenSigterm(Demo &demo) {
    WindowInfo window;
    const char *missing = !waitForWindow(demo, "Tessolume", &window) ? "no window named Tessolume"
                          : !waitForFirstFrame(demo)                 ? "no frame drawn"
                          : waitForIdle(demo) == 0                   ? "the demo did not settle"
                          : kill(demo.pid, SIGTERM) != 0             ? "SIGTERM could not be sent"
                          : !waitForExit(demo)                       ? "still running after SIGTERM"
                                                                     : nullptr;
    if (missing) {
        ADD_FAILURE() << missing;
    }
    return !missing;
}
