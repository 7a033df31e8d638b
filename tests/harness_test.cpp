// harness_test: the harness's promises that a demo never outlives the test that started it,
// even when the test binary is killed outright, and that every command is bounded.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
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
        const ProcStat stat = readProcStat(pid);
        const bool ended = !stat.read || stat.state == 'Z';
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
    // This binary again, on the test whose demo waits in a real error box; killed, it
    // cannot remove its work folder, which goes with this test's.
    const std::string mark = "TESSOLUME_HARNESS_TEST_MARK=" + std::to_string(getpid());
    const std::string workRoot = std::string(WORK_ROOT.name) + "=" + makeWorkDir();
    const pid_t binary = fork();
    if (binary == 0) {
        putenv(const_cast<char *>(mark.c_str()));
        putenv(const_cast<char *>(workRoot.c_str()));
        execl("/proc/self/exe", "demo_tests",
              "--gtest_filter=Table/MessageBox.TextureFailureShowsARealErrorBoxUntilDismissed/"
              "X11",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(binary, 0);
    // The demo up and its box on the screen: SDL 2 shows the box from a forked child,
    // SDL3 (under sdl2-compat) from the demo's own process.
    const bool started = waitUntil([&] {
        return !runningDemosMarked(mark).empty() &&
               windowList(Platform::X11).find(" \"Error\": ") != std::string::npos;
    });
    kill(binary, SIGKILL);
    waitpid(binary, nullptr, 0);
    ASSERT_TRUE(started) << "the demo and its box never ran";
    EXPECT_TRUE(waitUntil([&] { return runningDemosMarked(mark).empty(); }))
        << runningDemosMarked(mark).size() << " demo processes outlived the killed test binary";
    for (pid_t left : runningDemosMarked(mark)) {
        kill(left, SIGKILL);
    }
}

// The stack's diagnostics are left out of the comparisons by their shape, with the blank
// line that ends some of Mesa's; the program's lines, and the driver's log within them
// (blank lines included), never are.
TEST(StackDiagnostics, AreToldApartFromTheProgramsLinesByTheirShape) {
    const std::vector<std::string> stderrLines = {
        "libEGL warning: DRI3 error: Could not get DRI3 device",
        "libEGL warning: Ensure your X server supports DRI3 to get accelerated rendering",
        "libEGL warning: failed to get driver name for fd -1",
        "",
        "libEGL warning: MESA-LOADER: failed to retrieve device information",
        "",
        "MESA: error: ZINK: failed to choose pdev",
        "WARNING: lavapipe is not a conformant vulkan implementation, testing use only.",
        "INFO: libEGL warning: as the program logged it",
        "INFO: Compilation of shader Texture.vert failed:",
        "0:2(15): error: syntax error, unexpected '}'",
        "",
        // libwayland's, which the demo keeps from being printed: any such line is seen.
        "error: XDG_RUNTIME_DIR is invalid or not set in the environment.",
        "INFO: ",
    };
    EXPECT_EQ(withoutStackDiagnostics(stderrLines),
              (std::vector<std::string>{
                  "INFO: libEGL warning: as the program logged it",
                  "INFO: Compilation of shader Texture.vert failed:",
                  "0:2(15): error: syntax error, unexpected '}'",
                  "",
                  "error: XDG_RUNTIME_DIR is invalid or not set in the environment.",
                  "INFO: ",
              }));
}

// Its output closed, a command is still bound by the deadline, which then kills it.
TEST(RunCommand, KillsACommandThatClosedItsOutputAtTheDeadline) {
    int status = 0;
    EXPECT_NONFATAL_FAILURE(runCommand("exec >&-; sleep 600", &status, 500), "did not end within");
    EXPECT_EQ(status, -1);
}

// A process's line in /proc read past its name, whatever the name holds: spaces and
// parentheses in it must not shift the fields after it.
struct ProgramName {
    const char *label, *name;
};

const ProgramName NAMES[] = {{"Plain", "plain"},
                             {"WithSpaces", "two words"},
                             {"LikeFields", "a) R 1 1 (b"},
                             {"ClosingParenthesis", ")"},
                             {"OpeningParentheses", "(("}};

class ProcStatOfNamed : public testing::TestWithParam<ProgramName> {};

TEST_P(ProcStatOfNamed, ReadsStateGroupAndTimePastTheName) {
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL); // gone with this binary, however that ends
        prctl(PR_SET_NAME, GetParam().name);
        while (clock() < CLOCKS_PER_SEC / 10) { // CPU time of its own to be read
        }
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    ProcStat stat;
    // Asleep in pause(), past its spinning.
    const bool asleep = waitUntil([&] {
        stat = readProcStat(child);
        return stat.read && stat.state == 'S' && stat.processGroup == child;
    });
    kill(child, SIGKILL);
    EXPECT_TRUE(asleep) << "state " << stat.state << ", group " << stat.processGroup;
    EXPECT_EQ(stat.name, GetParam().name);
    EXPECT_EQ(stat.parent, getpid());
    EXPECT_GT(stat.cpuTicks, 0);
    EXPECT_TRUE(waitUntil([&] { return readProcStat(child).state == 'Z'; }));
    EXPECT_EQ(readThreadStat(child, child).state, 'Z');
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(readProcStat(child).read) << "a reaped process still read";
}

INSTANTIATE_TEST_SUITE_P(Names, ProcStatOfNamed, testing::ValuesIn(NAMES),
                         [](const testing::TestParamInfo<ProgramName> &info) {
                             return std::string(info.param.label);
                         });

} // namespace
