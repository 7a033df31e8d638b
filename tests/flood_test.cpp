// flood_test: thousands of input events queued at once are each drawn and counted once,
// and the demo's memory stays where it was.
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

const int FLOOD_EVENTS = 3000;

// Resident set size of a process in KiB, from /proc.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class EventFlood : public DemoTest {};

TEST_F(EventFlood, EveryQueuedEventGivesOneLineAndMemoryStaysFlat) {
    Demo demo = startDemo(makeDemoDir());
    WindowInfo window;
    ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window)) << "no window named Tessolume";
    ASSERT_TRUE(waitForFirstFrame(demo)) << "no frame drawn";
    const int x = window.x + 320, y = window.y + 240;
    movePointer(demo, x, y);
    const size_t before = waitForIdle(demo);
    ASSERT_GT(before, 0u) << "the demo did not settle";

    // One xdotool run queues the whole flood as fast as XTest takes it; moving between two
    // neighbouring points makes every move one motion event.
    std::string moves;
    for (int i = 0; i < FLOOD_EVENTS; ++i) {
        moves += " mousemove " + std::to_string(x + 1 - i % 2) + " " + std::to_string(y);
    }
    ASSERT_TRUE(xdotool(demo, moves, 10 * HANG_GUARD_MS));

    ASSERT_TRUE(waitForFrames(demo, before + 100));
    const long earlyKiB = residentKiB(demo.pid);
    // A bound for the whole flood: each frame may take a while on a loaded machine.
    const bool allDrawn =
        waitUntil([&] { return demoStdoutLines(demo).size() >= before + FLOOD_EVENTS; }, 600000);
    const long lateKiB = residentKiB(demo.pid);
    const size_t finalCount = waitForIdle(demo);
    kill(demo.pid, SIGTERM);
    const bool exited = waitForExit(demo);
    endDemo(demo);

    ASSERT_TRUE(allDrawn) << "only " << demoStdoutLines(demo).size() - before << " of "
                          << FLOOD_EVENTS << " events were drawn";
    EXPECT_EQ(finalCount, before + FLOOD_EVENTS) << "some events were drawn twice";
    ASSERT_TRUE(exited);
    EXPECT_EQ(demo.exitStatus, 0);
    const std::vector<std::string> lines = demoStdoutLines(demo);
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], "a=" + std::to_string(i + 1) + ".000000") << "line " << i + 1;
    }
#ifndef TESSOLUME_SANITIZE
    // Under AddressSanitizer the figure would measure its quarantine of freed blocks.
    EXPECT_LE(lateKiB - earlyKiB, 1024) << "RSS grew from " << earlyKiB << " KiB";
#else
    (void)earlyKiB;
    (void)lateKiB;
#endif
}

} // namespace
