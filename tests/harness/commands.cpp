// commands: the other programs the tests run, each with a bound, and whether they are there.
#include "commands.h"

#include "test_variables.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // it has ended, or closed its output
        }
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (hung) {
        kill(-pid, SIGKILL);
    }
    // It may close its output and go on: the deadline bounds the wait for its end too.
    // Anything it left in its group goes then; the group's id stays taken until it is reaped.
    const auto ended = [pid] {
        siginfo_t info = {};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    };
    while (!hung && !ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(-pid, SIGKILL);
    int result = 0;
    while (waitpid(pid, &result, 0) < 0 && errno == EINTR) {
    }
    if (hung) {
        ADD_FAILURE() << "`" << command.substr(0, 200) << "` did not end within "
                      << timeoutMs / 1000 << " s: killed";
    }
    if (status) {
        *status = WIFEXITED(result) && !hung ? WEXITSTATUS(result) : -1;
    }
    return output;
}

bool toolInstalled(const std::string &tool, std::string *why) {
    std::istringstream path(getenv("PATH") ? getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    static const std::map<std::string, std::string> PACKAGES = {
        {"xwininfo", "x11-utils"},
        {"xdotool", "xdotool"},
        {"import", "imagemagick"},
        {"weston-screenshooter", "weston"},
        {"wayland-info", "wayland-utils"},
        {"valgrind", "valgrind"},
        {"qemu-s390x-static", "qemu-user-static"},
        {"qemu-aarch64-static", "qemu-user-static"},
        {"wineserver", "wine"},
    };
    const auto package = PACKAGES.find(tool);
    *why = tool + " is not installed" +
           (package != PACKAGES.end() ? " (Debian package " + package->second + ")" : "");
    return false;
}

std::string valueOf(TestVariable variable) {
    const char *value = getenv(variable.name);
    return value ? value : "";
}
