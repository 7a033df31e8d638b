// harness_test: the harness's promises that a demo never outlives the test that started it,
// even when the test binary is killed outright, and that every command is bounded.
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

// The processes still running (not yet ended) whose program is the demo and whose
// environment holds `mark`: a demo and its message box's forked child alike.
std::vector<pid_t> runningDemosMarked(const std::string &mark) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    for (dirent *entry; proc && (entry = readdir(proc));) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        const std::string dir = "/proc/" + std::to_string(pid);
        char exe[4096] = {};
        if (readlink((dir + "/exe").c_str(), exe, sizeof exe - 1) <= 0 ||
            std::string(exe) != TESSOLUME_BINARY) {
            continue;
        }
        const std::string environ = readFile(dir + "/environ");
        const std::string stat = readFile(dir + "/stat");
        const size_t state = stat.rfind(')');
        const bool ended = state == std::string::npos || stat.compare(state, 3, ") Z") == 0;
        if (!ended && environ.find(std::string(1, '\0') + mark + '\0') != std::string::npos) {
            found.push_back(pid);
        }
    }
    if (proc) {
        closedir(proc);
    }
    return found;
}

class TestBinaryKilled : public DemoTest {};

TEST_F(TestBinaryKilled, LeavesNoDemoRunning) {
    // This binary again, on the test whose demo waits in a real error box.
    const std::string mark = "TESSOLUME_HARNESS_TEST_MARK=" + std::to_string(getpid());
    const pid_t binary = fork();
    if (binary == 0) {
        putenv(const_cast<char *>(mark.c_str()));
        execl("/proc/self/exe", "demo_tests",
              "--gtest_filter=Platforms/MessageBox.TextureFailureShowsARealErrorBoxUntilDismissed/"
              "X11",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(binary, 0);
    // The demo and the box's child, both up.
    const bool started = waitUntil([&] { return runningDemosMarked(mark).size() >= 2; });
    kill(binary, SIGKILL);
    waitpid(binary, nullptr, 0);
    ASSERT_TRUE(started) << "the demo and its box never ran";
    EXPECT_TRUE(waitUntil([&] { return runningDemosMarked(mark).empty(); }))
        << runningDemosMarked(mark).size() << " demo processes outlived the killed test binary";
    for (pid_t left : runningDemosMarked(mark)) {
        kill(left, SIGKILL);
    }
}

// Its output closed, a command is still bound by the deadline, which then kills it.
TEST(RunCommand, KillsACommandThatClosedItsOutputAtTheDeadline) {
    int status = 0;
    EXPECT_NONFATAL_FAILURE(runCommand("exec >&-; sleep 600", &status, 500), "did not end within");
    EXPECT_EQ(status, -1);
}

} // namespace
