// idle: whether the demo has drawn a frame for every event sent to it so far, read from
// the round trips of its platform and the state of its main thread in /proc.
#include "idle.h"

#include "commands.h"
#include "screen.h"
#include "work_files.h"

#include <csignal>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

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
    // poll's timeout is an int, -1 for none; the kernel reads its low 32 bits, whatever the
    // C library left in the rest of the register (glibc 2.41 sign-extends it).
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
