// surroundings_test: the demo against what the world around it does: its display going away
// while it waits, draws or shows a box, its standard streams closed, and signals while its
// error box is up. Each ends the demo cleanly or leaves it running as usual; nothing it
// started is left behind.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "private_servers.h"

namespace {

// CPU time the process has used, user and system, in clock ticks (also readable once it has
// ended and until it is reaped).
long cpuTicks(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return -1;
    }
    // After the name: state, then fields 4 to 13, then utime and stime (fields 14 and 15).
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    long user = 0, system = 0;
    return fields >> user >> system ? user + system : -1;
}

// The processes of the group `group` that are still running (not zombies), but its leader.
std::vector<std::string> runningInGroup(pid_t group) {
    std::vector<std::string> running;
    DIR *processes = opendir("/proc");
    for (const dirent *process; processes && (process = readdir(processes));) {
        const std::string entry = process->d_name;
        if (entry.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(entry) == group) {
            continue;
        }
        const std::string stat = readFile("/proc/" + entry + "/stat");
        const size_t afterName = stat.rfind(')');
        if (afterName == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(afterName + 2));
        std::string state;
        long parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != "Z") {
            running.push_back(stat.substr(0, afterName + 1));
        }
    }
    if (processes) {
        closedir(processes);
    }
    return running;
}

bool hasDisplayLostLine(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
        const std::string start = "INFO: The connection to display ", end = " was lost";
        if (line.size() > start.size() + end.size() && line.rfind(start, 0) == 0 &&
            line.compare(line.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

// What the demo is doing when its display goes away.
enum class Activity {
    WAITING,               // settled, asleep in its wait for input
    DRAWING_A_FLOOD,       // drawing a frame for each of thousands of queued pointer moves
    SHOWING_THE_ERROR_BOX, // the texture missing, its "Error" box up
};

struct DisplayLossCase {
    const char *name;
    Platform platform; // what fails is its server: the Xvfb where it is on one, else weston
    Activity activity;
};

const DisplayLossCase DISPLAY_LOSSES[] = {
    {"X11Waiting", Platform::X11, Activity::WAITING},
    {"X11DrawingAFlood", Platform::X11, Activity::DRAWING_A_FLOOD},
    {"X11ShowingTheErrorBox", Platform::X11, Activity::SHOWING_THE_ERROR_BOX},
    {"WaylandWaiting", Platform::Wayland, Activity::WAITING},
    {"WaylandDrawingAFlood", Platform::Wayland, Activity::DRAWING_A_FLOOD},
    // SDL's Wayland box is zenity's, which the suite does not install.
    {"XWaylandWaiting", Platform::XWayland, Activity::WAITING},
    {"XWaylandDrawingAFlood", Platform::XWayland, Activity::DRAWING_A_FLOOD},
    {"XWaylandShowingTheErrorBox", Platform::XWayland, Activity::SHOWING_THE_ERROR_BOX},
    // SDL3 shows its X11 box from the demo's own process, not a forked child.
    {"Sdl2CompatWaiting", Platform::Sdl2Compat, Activity::WAITING},
    {"Sdl2CompatDrawingAFlood", Platform::Sdl2Compat, Activity::DRAWING_A_FLOOD},
    {"Sdl2CompatShowingTheErrorBox", Platform::Sdl2Compat, Activity::SHOWING_THE_ERROR_BOX},
    {"Sdl2CompatWaylandWaiting", Platform::Sdl2CompatWayland, Activity::WAITING},
    {"Sdl2CompatWaylandDrawingAFlood", Platform::Sdl2CompatWayland, Activity::DRAWING_A_FLOOD},
};

class DisplayLoss : public DemoTestWithParam<DisplayLossCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

// Brings the demo to the case's activity; false, after failing the test, if it did not get
// there. A flood is left running in `flood`.
bool bringTo(Activity activity, Demo &demo, std::thread *flood) {
    WindowInfo window;
    if (activity == Activity::SHOWING_THE_ERROR_BOX) {
        // Not waitForWindow: under weston that also waits for a frame, which a box never has.
        bool shown = false;
        waitUntil(
            [&] { return (shown = findWindow(demo, "Error", &window)) || waitForExit(demo, 0); },
            guardMs(demo, PLATFORM_GUARD));
        EXPECT_TRUE(shown) << "no window named Error";
        return shown;
    }
    if (!waitForWindow(demo, "Tessolume", &window) || !waitForFirstFrame(demo)) {
        ADD_FAILURE() << "no frame drawn";
        return false;
    }
    const int x = window.x + window.width / 2, y = window.y + window.height / 2;
    movePointer(demo, x, y);
    const size_t settled = waitForIdle(demo);
    if (settled == 0) {
        ADD_FAILURE() << "the demo did not settle";
        return false;
    }
    if (activity == Activity::DRAWING_A_FLOOD) {
        std::string moves;
        for (int i = 0; i < 3000; ++i) {
            moves += " mousemove " + std::to_string(x + 1 - i % 2) + " " + std::to_string(y);
        }
        // It fails once the server has gone, which is the point.
        const std::string command = "DISPLAY=" + valueOf(platformRow(demo.platform).inputDisplay) +
                                    " xdotool" + moves + " >/dev/null 2>&1";
        *flood = std::thread([command] { runCommand(command, nullptr, 10 * HANG_GUARD_MS); });
        // One frame of it drawn is enough: thousands of its events are still to come.
        if (!waitForFrames(demo, settled)) {
            ADD_FAILURE() << "the flood was not drawn";
            return false;
        }
    }
    return true;
}

TEST_P(DisplayLoss, EndsTheDemoAtOnceWithStatusOneAndItsLine) {
    const DisplayLossCase &c = GetParam();
    PrivateServer server;
    const bool onXvfb = std::string(platformRow(c.platform).windowDisplay.name) == X11_DISPLAY.name;
    ASSERT_TRUE(startPrivateServer(onXvfb ? ServerKind::XVFB : ServerKind::WESTON, &server));
    const std::string dir = makeDemoDir();
    if (c.activity == Activity::SHOWING_THE_ERROR_BOX) {
        unlink((dir + "/crate1_diffuse.png").c_str());
    }
    Demo demo = startDemo(dir, {}, c.platform);
    std::thread flood;
    const bool there = bringTo(c.activity, demo, &flood);
    const long ticksBefore = cpuTicks(demo.pid);
    const auto killed = std::chrono::steady_clock::now();
    if (there) {
        killServer(server);
        demo.displayGone = true;
    }
    const bool exited = there && waitForExit(demo);
    const auto exitSeen = std::chrono::steady_clock::now();
    const long ticksAfter = cpuTicks(demo.pid);
    std::vector<std::string> left;
    // A box's child ends with the demo, an instant after it.
    waitUntil([&] { return (left = runningInGroup(demo.pid)).empty(); });
    endDemo(demo);
    if (flood.joinable()) {
        flood.join();
    }
    ASSERT_TRUE(there);
    ASSERT_TRUE(exited) << "still running after its display went away";
    // For the record (seen within waitUntil's 10 ms steps): how long the ending took.
    std::cout << c.name << ": status " << demo.exitStatus << " seen "
              << std::chrono::duration_cast<std::chrono::milliseconds>(exitSeen - killed).count()
              << " ms after the server was killed\n";
    EXPECT_EQ(demo.exitStatus, 1);
    EXPECT_TRUE(hasDisplayLostLine(demoStderrLines(demo)))
        << "no line saying that the connection to the display was lost";
    EXPECT_TRUE(left.empty()) << "left running: " << left.front();
    // A demo that spun on the dead connection would have used the whole hang guard.
    EXPECT_LE(ticksAfter - ticksBefore, sysconf(_SC_CLK_TCK))
        << "it used " << ticksAfter - ticksBefore << " ticks after its display went away";
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayLoss, testing::ValuesIn(DISPLAY_LOSSES),
                         [](const testing::TestParamInfo<DisplayLossCase> &info) {
                             return std::string(info.param.name);
                         });

// A standard stream the demo is started without.
struct ClosedStream {
    const char *name;
    int fd;
};

const ClosedStream CLOSED_STREAMS[] = {{"Stdin", 0}, {"Stdout", 1}, {"Stderr", 2}};

class StreamClosed : public DemoTestWithParam<ClosedStream> {};

// Closed, its number would go to the next file or connection the demo opens: the X
// connection, say, with the counter lines written into it.
TEST_P(StreamClosed, TheDemoRunsAsUsual) {
    const ClosedStream &stream = GetParam();
    const std::string close = "exec \"$@\" " + std::to_string(stream.fd) + ">&-";
    Demo demo = startDemoUnder({"sh", "-c", close, "sh"}, makeDemoDir());
    WindowInfo window;
    ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window)) << "no window named Tessolume";
    for (int move = 0; move < 5; ++move) {
        movePointer(demo, window.x + 100 + 40 * move, window.y + 100);
    }
    if (stream.fd == 1) {
        // No lines to count: the moves' frames drawn or not, SIGTERM must end it.
        xdotool(demo, "getmouselocation");
    } else {
        ASSERT_GT(waitForIdle(demo), 0u) << "the demo did not settle";
    }
    ASSERT_EQ(kill(demo.pid, SIGTERM), 0);
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(exited) << "still running after SIGTERM";
    EXPECT_EQ(demo.exitStatus, 0);
    const std::vector<std::string> lines = demoStdoutLines(demo);
    if (stream.fd == 1) {
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        EXPECT_GE(lines.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StreamClosed, testing::ValuesIn(CLOSED_STREAMS),
                         [](const testing::TestParamInfo<ClosedStream> &info) {
                             return std::string(info.param.name);
                         });

// How the demo is told to end while its error box is up.
// SIGKILL goes to the demo alone: its box's child must go by itself.
struct BoxSignal {
    const char *name;
    int signal;
};

const BoxSignal BOX_SIGNALS[] = {{"Sigterm", SIGTERM}, {"Sigint", SIGINT}, {"Sigkill", SIGKILL}};

class SignalUnderTheBox : public DemoTestWithParam<BoxSignal> {};

TEST_P(SignalUnderTheBox, EndsTheBoxAndTheDemo) {
    const BoxSignal &sent = GetParam();
    const std::string dir = makeDemoDir();
    unlink((dir + "/crate1_diffuse.png").c_str());
    Demo demo = startDemo(dir);
    WindowInfo box;
    ASSERT_TRUE(waitForWindow(demo, "Error", &box)) << "no window named Error";
    ASSERT_EQ(kill(demo.pid, sent.signal), 0);
    const bool exited = waitForExit(demo);
    std::vector<std::string> left;
    // The box's child ends with the demo, an instant after it.
    waitUntil([&] { return (left = runningInGroup(demo.pid)).empty(); });
    const bool boxGone = waitUntil([&] { return !findWindow(demo, "Error", &box); });
    endDemo(demo);
    ASSERT_TRUE(exited) << "still running after the signal";
    EXPECT_EQ(demo.exitStatus, sent.signal == SIGKILL ? 128 + SIGKILL : 1);
    EXPECT_TRUE(left.empty()) << "left running: " << left.front();
    EXPECT_TRUE(boxGone) << "the box stayed on the screen";
}

INSTANTIATE_TEST_SUITE_P(Table, SignalUnderTheBox, testing::ValuesIn(BOX_SIGNALS),
                         [](const testing::TestParamInfo<BoxSignal> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
