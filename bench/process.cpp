// process: running the benchmarked programs and reading their frame lines.
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Doesn't return. Programs still running are killed by the death signal that spawn sets up.
void fail(const std::string &what) {
    fprintf(stderr, "bench: %s\n", what.c_str());
    exit(1);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Child spawn(const std::vector<std::string> &command, const std::string &dir,
            const std::vector<std::string> &env, const std::string &errors) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        fail(std::string("pipe: ") + strerror(errno));
    }
    Child child;
    // Taken before the fork: if the benchmark dies before the child has asked for its death
    // signal, the child sees another parent and exits.
    const pid_t parent = getpid();
    child.pid = fork();
    if (child.pid < 0) {
        fail(std::string("fork: ") + strerror(errno));
    }
    if (child.pid == 0) {
        setpgid(0, 0);
        // However the benchmark ends, killed included, nothing it started outlives it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(125);
        }
        // The same layout each run: which pages of a library faulting brings in, and so the
        // resident memory, depends on where the library is mapped.
        personality(ADDR_NO_RANDOMIZE);
        const int null = open("/dev/null", O_RDWR);
        // Opened before the chdir below, so a relative `errors` path is resolved in the
        // benchmark's own folder.
        const int errorsFd =
            errors.empty() ? null : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(pipeFds[1], 1);
        dup2(errorsFd < 0 ? null : errorsFd, 2);
        close(pipeFds[0]);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        for (const std::string &variable : env) {
            // putenv keeps the pointer itself, hence the copy; exec replaces the memory, so
            // nothing frees it.
            putenv(strdup(variable.c_str()));
        }
        std::vector<char *> argv;
        for (const std::string &word : command) {
            argv.push_back(strdup(word.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit, so that the forked copy doesn't flush the benchmark's buffered output a second
        // time.
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first and stop can
    // signal it at once.
    setpgid(child.pid, child.pid);
    // Were the parent to keep its write end, reading would never reach end of file.
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// `count` is a total since the start, not a number of further lines. One read can pass it: from 3
// lines with `count` 4, a read holding 5 newlines gives 8 lines and 5 equal times. It also returns
// early on a timeout or end of file, so callers check the child's state.
std::vector<Clock::time_point> awaitLines(Child &child, int count, double timeoutSeconds) {
    std::vector<Clock::time_point> times;
    const auto start = Clock::now();
    while (child.lines < count && secondsSince(start) < timeoutSeconds) {
        pollfd fd = {child.out, POLLIN, 0};
        // Waits in steps of 100 ms at most, so the timeout is checked even when the program is
        // silent.
        if (poll(&fd, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(child.out, buffer, sizeof buffer);
        if (n <= 0) {
            child.closed = true;
            break;
        }
        const auto now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                if (++child.lines == 1) {
                    child.firstLine = now;
                }
                times.push_back(now);
            }
        }
    }
    return times;
}

// Each new line starts the quiet period afresh. End of file brings no line, so it returns then
// too.
void drain(Child &child, double quietSeconds) {
    for (;;) {
        const int before = child.lines;
        awaitLines(child, before + 1, quietSeconds);
        if (child.lines == before) {
            return;
        }
    }
}

void awaitFirstFrame(Child &child, const Program &program) {
    if (!awaitFirstFrameOrStop(child)) {
        fail(program.name + " drew no frame in " + program.dir);
    }
}

bool awaitFirstFrameOrStop(Child &child, double guardSeconds) {
    const auto start = Clock::now();
    while (child.lines == 0 && !child.closed && secondsSince(start) < guardSeconds) {
        awaitLines(child, 1, 1.0);
        // Looked for after each silent second: xdotool succeeds where a window titled exactly
        // "Error" exists, and waiting out the guard would be pointless.
        if (child.lines == 0 &&
            system("timeout 20 xdotool search --name '^Error$' >/dev/null 2>&1") == 0) {
            break;
        }
    }
    if (child.lines == 0) {
        // The child is already killed and reaped when this returns false, so it must not be
        // stopped again.
        stop(child);
    }
    return child.lines > 0;
}

namespace {

// wait4's usage holds the child's own time and that of every child it waited for.
int reap(Child &child) {
    int status = 0;
    rusage usage = {};
    wait4(child.pid, &status, 0, &usage);
    // For example 1 s + 250,000 µs user and 2 s + 500,000 µs system give 3.75.
    child.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    close(child.out);
    return status;
}

} // namespace

void stop(Child &child) {
    // The negative number signals the whole process group, helpers included. It comes before
    // reaping, while the pid can't yet belong to another process.
    kill(-child.pid, SIGKILL);
    reap(child);
}

void quit(Child &child) {
    // Only the program itself gets SIGTERM; whatever remains of its group after the wait is killed
    // by stop.
    kill(child.pid, SIGTERM);
    awaitLines(child, 1 << 30); // returns at end of file
    stop(child);
}

int awaitExit(Child &child) {
    // Reading on until the end also keeps the pipe from filling up, which would block the program.
    // The result is the raw wait status, not an exit code.
    awaitLines(child, 1 << 30);
    return reap(child);
}

void runTool(const std::string &command) {
    if (system(("timeout 120 " + command).c_str()) != 0) {
        // Cut to 80 characters because queuePointerMoves builds long commands: 2,000 moves take
        // 36,007.
        fail("failed: " + command.substr(0, 80));
    }
}
