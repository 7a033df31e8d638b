// valgrind_test: a whole run (start, five events, quit) under valgrind's memcheck finds no
// memory error and no lost block of ours. Suppressions cover the stack beneath only, so a
// fault injected into a frame of ours still fails the run.
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

const int VALGRIND_FOUND_ERRORS = 99;

struct MemcheckCase {
    const char *name;
    const char *fault;      // the preload shim injects, or nullptr for none
    int pointerMoves;       // events to draw between the first frame and the quit
    const char *report;     // what valgrind's log must say, or nullptr for a clean run
    int photographSide = 0; // a photograph of this side in place of the crate, or 0
};

void PrintTo(const MemcheckCase &c, std::ostream *os) {
    *os << c.name;
}

const MemcheckCase CASES[] = {
    {"CleanRun", nullptr, 5, nullptr},
    {"InjectedLeakIsCaught", "leak", 0, "definitely lost in loss record"},
    {"InjectedBadReadIsCaught", "bad-read", 0, "Invalid read of size 1"},
    // Decoding a photograph takes valgrind's CPU tens of times this one's time.
    {"Photograph4096", nullptr, 1, nullptr, 4096},
};

class Memcheck : public DemoTestWithParam<MemcheckCase> {
    std::vector<std::string> tools() const override {
        return {"valgrind"};
    }
};

TEST_P(Memcheck, FindsNoErrorAndLosesNothingOfOurs) {
    const MemcheckCase &c = GetParam();
    const std::string dir = makeDemoDir();
    const std::string log = dir + "/valgrind.txt";
    if (c.photographSide > 0) {
        copyFile(photographPng(c.photographSide), dir + "/crate1_diffuse.png");
    }
    // llvmpipe draws on the demo's own thread: a driver thread still holding a block at exit
    // would otherwise make the leak verdict depend on the threads' timing. Mesa's shader
    // cache stays on: compiling the shaders anew under valgrind takes minutes.
    EnvList env = {{"LP_NUM_THREADS", "0"}};
    if (c.fault) {
        const EnvList shim = shimEnv(dir, {{"TESSOLUME_TEST_FAULT", c.fault}});
        env.insert(env.end(), shim.begin(), shim.end());
    }
    Demo demo = startDemoUnder(
        {"valgrind", "--error-exitcode=" + std::to_string(VALGRIND_FOUND_ERRORS),
         "--leak-check=full", "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
         // Names the driver's frames although SDL unloads it first.
         "--keep-debuginfo=yes", "--num-callers=40",
         "--suppressions=" TESSOLUME_VALGRIND_SUPPRESSIONS, "--log-file=" + log},
        dir, env);
    WindowInfo window;
    // Under valgrind the driver starts slowly and every frame takes long (tens of seconds on
    // a busy machine): the waits for it have eight hang guards' worth.
    const int guard = 8 * HANG_GUARD_MS;
    bool drawn =
        waitUntil([&] { return !demoStdoutLines(demo).empty() || waitForExit(demo, 0); }, guard) &&
        waitForWindow(demo, "Tessolume", &window);
    size_t frames = drawn ? waitForIdle(demo, guard) : 0;
    for (int move = 0; frames > 0 && move < c.pointerMoves; ++move) {
        movePointer(demo, window.x + 100 + 30 * move, window.y + 200);
        frames = waitForFrames(demo, frames, guard) ? waitForIdle(demo, guard) : 0;
    }
    drawn = drawn && frames > 0;
    // Sent while the demo sleeps awaiting input, which the signal interrupts. SDL checks for
    // a signal's quit before it goes to sleep: one that came in between (a window valgrind
    // makes wide) would wait for the next event.
    kill(demo.pid, SIGTERM);
    const bool exited = waitForExit(demo, guard);
    endDemo(demo);
    ASSERT_TRUE(drawn) << "the demo did not draw its frames under valgrind";
    ASSERT_TRUE(exited) << "still running after SIGTERM";
    EXPECT_TRUE(demoStderrLines(demo).empty());
    if (!c.report) {
        EXPECT_EQ(demo.exitStatus, 0) << "valgrind found something:\n" << readFile(log);
        return;
    }
    EXPECT_EQ(demo.exitStatus, VALGRIND_FOUND_ERRORS) << readFile(log);
    EXPECT_NE(readFile(log).find(c.report), std::string::npos) << readFile(log);
}

INSTANTIATE_TEST_SUITE_P(Runs, Memcheck, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<MemcheckCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
