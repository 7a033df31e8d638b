// private_servers: a server of a test's own, for the tests that take the display away.
#include "private_servers.h"

#include "commands.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Reads the script's lines up to READY into `lines`; false if it ended or hung first.
static bool readUntilReady(int output, std::vector<std::string> *lines) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(HANG_GUARD_MS);
    std::string text;
    for (;;) {
        for (size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
            if (text.compare(0, end, "READY") == 0) {
                return true;
            }
            lines->push_back(text.substr(0, end));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd readable = {output, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) == 0) {
            return false;
        }
        char buffer[1024];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool startPrivateServer(ServerKind kind, PrivateServer *server) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return false;
    }
    const char *which = kind == ServerKind::XVFB ? "xvfb" : "weston";
    const pid_t script = fork();
    if (script == 0) {
        setpgid(0, 0);
        unsetenv("LD_PRELOAD"); // a sanitizer build's runtime is not for the servers
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execl("/bin/bash", "bash", TESSOLUME_SOURCE_DIR "/scripts/lib/private-server.sh", which,
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (script < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(input[1]);
        close(output[0]);
        return false;
    }
    server->script = script;
    server->input = input[1];
    std::vector<std::string> lines;
    const bool ready = readUntilReady(output[0], &lines);
    close(output[0]);
    for (const std::string &line : lines) {
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        if (name == "SERVER_PID") {
            server->server = static_cast<pid_t>(std::stol(value));
        } else if (equals != std::string::npos) {
            const char *old = getenv(name.c_str());
            server->replaced.emplace_back(name, old ? old : "<unset>");
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    if (!ready || server->server <= 0) {
        ADD_FAILURE() << "scripts/lib/private-server.sh " << which << " did not start its server";
        return false;
    }
    return true;
}

void killServer(const PrivateServer &server) {
    // Not yet reaped by the script, which waits for its input to close: the id is still its.
    // Through syscall: glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, server.server, 0));
    kill(server.server, SIGKILL);
    // Its descriptor reads once it has ended, its connections closed with it.
    pollfd ended = {process, POLLIN, 0};
    if (process >= 0 && poll(&ended, 1, HANG_GUARD_MS) != 1) {
        ADD_FAILURE() << "the server did not end when killed";
    }
    if (process >= 0) {
        close(process);
    }
}

PrivateServer::~PrivateServer() {
    if (script > 0) {
        // Its input closed, the script stops the server and ends; a hung one goes by force.
        close(input);
        siginfo_t ended = {};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(HANG_GUARD_MS);
        while (waitid(P_PID, static_cast<id_t>(script), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid != script && std::chrono::steady_clock::now() < deadline) {
            usleep(10000);
        }
        if (ended.si_pid != script) {
            ADD_FAILURE() << "scripts/lib/private-server.sh did not stop its server: killed";
        }
        kill(-script, SIGKILL);
        waitpid(script, nullptr, 0);
    }
    for (const auto &[name, value] : replaced) {
        if (value == "<unset>") {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
}
