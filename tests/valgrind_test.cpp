// valgrind_test: a whole run (start, five events, quit) under valgrind's memcheck finds no
// memory error and no lost block of ours. Suppressions cover the stack beneath only.
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

TEST(Memcheck, FullRunHasNoErrorsAndLosesNothing) {
    const std::string dir = makeDemoDir();
    const std::string log = dir + "/valgrind.txt";
    Demo demo =
        startDemoUnder({"valgrind", "--error-exitcode=99", "--leak-check=full",
                        "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
                        // Names the driver's frames although SDL unloads it first.
                        "--keep-debuginfo=yes", "--num-callers=40",
                        "--suppressions=" TESSOLUME_VALGRIND_SUPPRESSIONS, "--log-file=" + log},
                       dir);
    WindowInfo window;
    bool started = waitUntil([&] { return !demoStdoutLines(demo).empty(); }, 240000) &&
                   findWindow("Tessolume", &window);
    size_t frames = started ? waitForQuietOutput(demo, 1000, 60000) : 0;
    for (int move = 0; started && move < 5; ++move) {
        movePointer(window.x + 100 + 30 * move, window.y + 200);
        started = waitUntil([&] { return demoStdoutLines(demo).size() > frames; }, 60000);
        frames = demoStdoutLines(demo).size();
    }
    kill(demo.pid, SIGTERM);
    const bool exited = waitForExit(demo, 240000);
    endDemo(demo);
    ASSERT_TRUE(started) << "the demo did not draw its frames under valgrind";
    ASSERT_TRUE(exited) << "still running after SIGTERM";
    EXPECT_EQ(demo.exitStatus, 0) << "valgrind found something:\n" << readFile(log);
    EXPECT_TRUE(demoStderrLines(demo).empty());
}

} // namespace
