// load_test: pictures that are fine are drawn, however big, on however slow a CPU and in
// whatever process the world starts the demo in.
#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

struct PlainLoadCase {
    const char *name;
    int photographSide; // a photograph of this side in place of the crate, or 0
    std::vector<std::string> launcher;
    EnvList env;                      // the shim's switches
    bool stoppedWhileLoading = false; // stopped (as by Ctrl-Z) for a while as it decodes
    bool onASlowCpu = false;          // run by qemu's user emulation, some times slower
};

void PrintTo(const PlainLoadCase &c, std::ostream *os) {
    *os << c.name;
}

// qemu's user emulator of this CPU, from qemu-user-static or qemu-user, whichever the release
// has; "" where there is neither.
std::string qemuOfThisCpu(std::string *why) {
    for (const char *qemu : {"qemu-x86_64-static", "qemu-x86_64"}) {
        if (toolInstalled(qemu, why)) {
            return qemu;
        }
    }
    return "";
}

const PlainLoadCase CASES[] = {
    {"Photograph8192", 8192, {}, {}},
    {"Photograph8192OnASlowCpu", 8192, {}, {}, false, true},
    // No clock runs against a load while the machine does not run it.
    {"Photograph8192StoppedWhileLoading", 8192, {}, {}, true},
    // The picture loads where no thread can be had for it, as under a tight RLIMIT_NPROC.
    {"CrateWithoutAThreadForTheLoad", 0, {}, {{"TESSOLUME_TEST_FAULT", "no-thread"}}},
    // A parent that left SIGCHLD ignored, and one that limits the files a process writes.
    {"CrateWithSigchldIgnored", 0, {"sh", "-c", "trap '' CHLD && exec \"$@\"", "sh"}, {}},
    {"CrateUnderAFileSizeLimit", 0, {"sh", "-c", "ulimit -f 64 && exec \"$@\"", "sh"}, {}},
};

class PlainLoad : public DemoTestWithParam<PlainLoadCase> {};

TEST_P(PlainLoad, DrawsThePictureAndEndsAsUsual) {
    const PlainLoadCase &c = GetParam();
    std::vector<std::string> launcher = c.launcher;
    if (c.onASlowCpu) {
#ifdef TESSOLUME_SANITIZE
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not map under qemu's emulation";
#endif
        std::string why;
        const std::string qemu = qemuOfThisCpu(&why);
        if (qemu.empty()) {
            GTEST_SKIP() << why;
        }
        // The shim is the demo's to preload, not qemu's own.
        launcher = {"sh", "-c",
                    "exec env -u LD_PRELOAD " + qemu + " -E LD_PRELOAD=\"$LD_PRELOAD\" \"$@\"",
                    "sh"};
    }
    const std::string dir = makeDemoDir();
    if (c.photographSide > 0) {
        const std::string photograph = photographPng(c.photographSide);
        ASSERT_FALSE(photograph.empty());
        // A second name for it, not a copy: it is read at this name, which the watch sees.
        unlink((dir + "/crate1_diffuse.png").c_str());
        ASSERT_EQ(link(photograph.c_str(), (dir + "/crate1_diffuse.png").c_str()), 0)
            << strerror(errno);
    }
    const int watch = watchFolder(dir, IN_CLOSE_NOWRITE);
    ASSERT_GE(watch, 0);
    Demo demo = startDemoUnder(launcher, dir, shimEnv(dir, c.env));
    if (c.stoppedWhileLoading) {
        const bool read = waitUntil([&] {
            const std::vector<std::string> files = watchedFiles(watch);
            return std::find(files.begin(), files.end(), "crate1_diffuse.png") != files.end() ||
                   waitForExit(demo, 0);
        });
        EXPECT_TRUE(read) << "the picture was not read";
        kill(demo.pid, SIGSTOP);
        SDL_Delay(3000);
        kill(demo.pid, SIGCONT);
    }
    close(watch);
    // A big picture on an emulated CPU takes a while: the wait is a hang guard only.
    const bool drawn = waitForFrames(demo, 0, 10 * HANG_GUARD_MS) && waitForIdle(demo) > 0;
    // Sent while it sleeps awaiting input, where SDL sees it at once.
    kill(demo.pid, SIGTERM);
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(drawn) << "no frame drawn";
    ASSERT_TRUE(exited) << "still running after SIGTERM";
    EXPECT_EQ(demo.exitStatus, 0);
    expectLogLines(demoStderrLines(demo), {});
    EXPECT_TRUE(recordedMessageBoxes(demo).empty()) << recordedMessageBoxes(demo).front();
}

INSTANTIATE_TEST_SUITE_P(Table, PlainLoad, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<PlainLoadCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
