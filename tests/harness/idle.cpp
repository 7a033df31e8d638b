// idle: whether the demo has drawn a frame for every event sent to it so far, read from
// the round trips of its platform, the preloaded shim's mark (or, under wine, wine's own
// wait) and the state of its main thread in /proc.
#include "idle.h"

#include "commands.h"
#include "proc_stat.h"
#include "screen.h"
#include "work_files.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// The state letter of a thread in /proc (R, S, D, ...), or 0 where it is gone.
static char threadState(const std::string &task) {
    const std::string stat = readFile(task + "/stat");
    const size_t afterName = stat.rfind(')');
    return afterName != std::string::npos && afterName + 2 < stat.size() ? stat[afterName + 2]
                                                                         : '\0';
}

// The words of the system call a thread is in: its number and arguments, in /proc.
static std::vector<std::string> systemCall(const std::string &task) {
    std::istringstream words(readFile(task + "/syscall"));
    std::vector<std::string> call;
    for (std::string word; words >> word;) {
        call.push_back(word);
    }
    return call;
}

// The wineserver of the demo's prefix, which has it in its environment; 0 where none runs.
static pid_t wineServerOf(const Demo &demo) {
    const std::string prefix = std::string("WINEPREFIX=") + winePrefixOf(demo) + '\0';
    DIR *proc = opendir("/proc");
    pid_t found = 0;
    for (dirent *entry; proc && !found && (entry = readdir(proc));) {
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (readFile(dir + "/comm").rfind("wineserver", 0) == 0 &&
            ('\0' + readFile(dir + "/environ")).find('\0' + prefix) != std::string::npos) {
            found = static_cast<pid_t>(atoi(entry->d_name));
        }
    }
    if (proc) {
        closedir(proc);
    }
    return found;
}

// Under wine a Windows program's thread waits for its messages in the wineserver: asleep in a
// read of one wake-up (16 bytes) from its own pipe, which the wineserver writes once it sees
// input on the thread's X connection. The wineserver asleep first means it has handed on all
// the input there was; the demo asleep after that means it has had all of it.
static bool wineThreadAwaitsInput(const Demo &demo) {
    const pid_t server = wineServerOf(demo);
    const std::string main =
        "/proc/" + std::to_string(demo.pid) + "/task/" + std::to_string(demo.pid);
    if (server == 0 || threadState("/proc/" + std::to_string(server)) != 'S') {
        return false;
    }
    const std::vector<std::string> call = systemCall(main);
    return threadState(main) == 'S' && call.size() > 3 && call[0] == "0" && call[3] == "0x10";
}

// The preloaded shim marks the main thread as in that wait, and the kernel shows it asleep.
// Asleep, not just marked: the kernel wakes it as soon as input reaches its socket, and the
// shim's mark clears only once it runs again. Under qemu the thread is qemu's, asleep in the
// host's call.
bool sleepsAwaitingInput(const Demo &demo) {
    if (runsUnderWine(demo.platform)) {
        return wineThreadAwaitsInput(demo);
    }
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
