// surroundings_test: the demo against what the world around it does: its display going away
// while it waits, draws, shows a box or quits, its standard streams closed, and signals while its
// error box is up or its picture loads. Each ends the demo cleanly or leaves it running as usual;
// nothing it started is left behind.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <dirent.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "private_servers.h"

namespace {

// CPU time the process has used, user and system, in clock ticks (also readable once it has
// ended and until it is reaped).
long cpuTicks(pid_t pid) {
    const ProcStat stat = readProcStat(pid);
    return stat.read ? stat.cpuTicks : -1;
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
        const ProcStat stat = readProcStat(static_cast<pid_t>(std::stol(entry)));
        if (stat.read && stat.processGroup == group && stat.state != 'Z') {
            running.push_back(entry + " (" + stat.name + ")");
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
    Activity activity;
    // Set by its row. What fails is its server: the Xvfb where it is on one, else weston.
    Platform platform = Platform::X11;
};

const std::vector<Platform> EVERY_DISPLAY = {Platform::X11, Platform::Wayland, Platform::XWayland,
                                             Platform::Sdl2Compat, Platform::Sdl2CompatWayland};

const std::vector<DisplayLossCase> DISPLAY_LOSSES = platformRows<DisplayLossCase>({
    {{"*Waiting", Activity::WAITING}, EVERY_DISPLAY},
    {{"*DrawingAFlood", Activity::DRAWING_A_FLOOD}, EVERY_DISPLAY},
    // SDL's Wayland box is zenity's, which the suite does not install. SDL3 shows its X11 box
    // from the demo's own process, not a forked child.
    {{"*ShowingTheErrorBox", Activity::SHOWING_THE_ERROR_BOX},
     {Platform::X11, Platform::XWayland, Platform::Sdl2Compat}},
});

// A table's row name, from its case's pattern.
template <typename Case> std::string rowName(const testing::TestParamInfo<Case> &info) {
    return platformRowName(info.param.name, info.param.platform);
}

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
    std::cout << platformRowName(c.name, c.platform) << ": status " << demo.exitStatus << " seen "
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
                         rowName<DisplayLossCase>);

class WatchFailure : public DemoTestWithParam<Platform> {
    Platform platform() const override {
        return GetParam();
    }
};

// A watch that cannot poll says so once and stops, neither spinning nor ending the demo.
TEST_P(WatchFailure, SaysSoAndTheDemoRunsOn) {
    const std::string dir = makeDemoDir();
    Demo demo = startDemo(dir, shimEnv(dir, {{"TESSOLUME_TEST_FAULT", "watch-poll"}}), GetParam());
    WindowInfo window;
    ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window) && waitForFirstFrame(demo))
        << "no frame drawn";
    movePointer(demo, window.x + window.width / 2, window.y + window.height / 2);
    ASSERT_GT(waitForIdle(demo), 0u) << "the demo did not settle";
    const long ticksBefore = cpuTicks(demo.pid);
    SDL_Delay(1000);
    const long ticksAfter = cpuTicks(demo.pid);
    ASSERT_EQ(kill(demo.pid, SIGTERM), 0);
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(exited) << "still running after SIGTERM";
    EXPECT_EQ(demo.exitStatus, 0);
    const std::vector<std::string> lines = demoStderrLines(demo);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("INFO: Can't watch the connection to the display ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find(strerror(ENOMEM)), std::string::npos) << lines[0];
    // A watch spinning on its failure would have used the whole second.
    EXPECT_LE(ticksAfter - ticksBefore, sysconf(_SC_CLK_TCK) / 4)
        << "it used " << ticksAfter - ticksBefore << " ticks while idle";
}

INSTANTIATE_TEST_SUITE_P(Platforms, WatchFailure, testing::Values(Platform::X11, Platform::Wayland),
                         [](const testing::TestParamInfo<Platform> &info) {
                             return platformName(info.param);
                         });

// Where the exit is when the display goes away, held there by the shim: in SDL_Quit before
// SDL's own runs, or past the demo's exit handlers, SDL shut down.
enum class QuitMoment { INSIDE_SDL_QUIT, AFTER_EXIT_HANDLERS };

struct QuittingLossCase {
    const char *name;
    QuitMoment moment;
    // Set by its row. What fails is its server: the Xvfb on X11, weston on the others.
    Platform platform = Platform::X11;
};

const std::vector<QuittingLossCase> QUITTING_LOSSES = platformRows<QuittingLossCase>({
    // Not XWayland inside SDL_Quit: its X server outlives weston by a moment, in which
    // SDL_Quit may finish as usual.
    {{"*InsideSdlQuit", QuitMoment::INSIDE_SDL_QUIT}, {Platform::X11, Platform::Wayland}},
    {{"*AfterExitHandlers", QuitMoment::AFTER_EXIT_HANDLERS},
     {Platform::X11, Platform::Wayland, Platform::XWayland}},
});

class LossWhileQuitting : public DemoTestWithParam<QuittingLossCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

// Waits until the shim holds the demo at `held`; false if the demo ended or hung first.
bool waitForHold(Demo &demo, const std::string &holdFile, HeldQuit held) {
    bool reached = false;
    waitUntil(
        [&] {
            return (reached = readFile(holdFile) == std::string(1, held)) || waitForExit(demo, 0);
        },
        guardMs(demo, PLATFORM_GUARD));
    return reached;
}

// Lost while SDL_Quit runs, the display must still end the demo with its line: SDL_Quit on a
// dead display ends in Xlib's exit(1) or never. Lost once SDL is shut down, it is no matter.
TEST_P(LossWhileQuitting, EndsWithTheLineOnlyWhileSdlNeedsTheDisplay) {
    const QuittingLossCase &c = GetParam();
    const bool inside = c.moment == QuitMoment::INSIDE_SDL_QUIT;
    PrivateServer server;
    ASSERT_TRUE(startPrivateServer(
        c.platform == Platform::X11 ? ServerKind::XVFB : ServerKind::WESTON, &server));
    const std::string dir = makeDemoDir(), holdFile = dir + "/held-quit";
    Demo demo = startDemo(dir, {{HOLD_SDL_QUIT.name, holdFile}}, c.platform);
    WindowInfo window;
    ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window) && waitForFirstFrame(demo))
        << "no frame drawn";
    ASSERT_EQ(kill(demo.pid, SIGTERM), 0);
    ASSERT_TRUE(waitForHold(demo, holdFile, HELD_IN_SDL_QUIT)) << "SDL_Quit not reached";
    if (!inside) {
        writeFile(holdFile, std::string(1, RELEASED_IN_SDL_QUIT));
        ASSERT_TRUE(waitForHold(demo, holdFile, HELD_AFTER_EXIT_HANDLERS))
            << "the exit handlers not done";
    }
    const auto killed = std::chrono::steady_clock::now();
    killServer(server);
    demo.displayGone = true;
    writeFile(holdFile,
              std::string(1, inside ? RELEASED_IN_SDL_QUIT : RELEASED_AFTER_EXIT_HANDLERS));
    const bool exited = waitForExit(demo);
    const auto exitSeen = std::chrono::steady_clock::now();
    endDemo(demo);
    ASSERT_TRUE(exited) << "still running after its display went away";
    // For the record (seen within waitUntil's 10 ms steps): how long the ending took.
    std::cout << platformRowName(c.name, c.platform) << ": status " << demo.exitStatus << " seen "
              << std::chrono::duration_cast<std::chrono::milliseconds>(exitSeen - killed).count()
              << " ms after the server was killed\n";
    EXPECT_EQ(demo.exitStatus, inside ? 1 : 0);
    EXPECT_EQ(hasDisplayLostLine(demoStderrLines(demo)), inside)
        << "a line saying that the connection to the display was lost, or none, wrongly";
}

INSTANTIATE_TEST_SUITE_P(Table, LossWhileQuitting, testing::ValuesIn(QUITTING_LOSSES),
                         rowName<QuittingLossCase>);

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
        // No lines to count: once its loop waits for input (SIGTERM during the picture's load
        // would end it with status 1), the moves' frames drawn or not, SIGTERM must end it.
        ASSERT_TRUE(waitUntil([&] { return sleepsAwaitingInput(demo) || waitForExit(demo, 0); }));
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

// How the demo is told to end while its picture is still loading, and at which moment.
enum class LoadQuit { Sigterm, Sigint, WindowClose };
enum class LoadMoment {
    Rendering,    // a vector image that takes tens of seconds to render
    ReadingScans, // a progressive JPEG of thousands of scans
    Stalled,      // a decoder that waits for ever without using CPU time (the shim's)
    Uploading,    // a picture of several bands of rows, held in its upload's first (the shim)
};

struct LoadQuitCase {
    const char *name; // with a "*" for its platform's name
    LoadQuit quit;
    LoadMoment moment;
    Platform platform = Platform::X11; // set by its row
};

// Closing needs the window manager's request: on Wayland the window is not on the screen
// before its first frame.
const std::vector<LoadQuitCase> LOAD_QUITS = platformRows<LoadQuitCase>({
    {{"*Sigterm", LoadQuit::Sigterm, LoadMoment::Rendering}, {Platform::X11, Platform::Wayland}},
    {{"*Sigint", LoadQuit::Sigint, LoadMoment::Rendering}, {Platform::X11}},
    {{"*WindowClose", LoadQuit::WindowClose, LoadMoment::Rendering},
     {Platform::X11, Platform::Windows}},
    {{"Scans*Sigterm", LoadQuit::Sigterm, LoadMoment::ReadingScans}, {Platform::X11}},
    {{"Stalled*Sigterm", LoadQuit::Sigterm, LoadMoment::Stalled}, {Platform::X11}},
    {{"Upload*Sigterm", LoadQuit::Sigterm, LoadMoment::Uploading}, {Platform::X11}},
    {{"Upload*WindowClose", LoadQuit::WindowClose, LoadMoment::Uploading}, {Platform::X11}},
});

class QuitWhileLoading : public DemoTestWithParam<LoadQuitCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

// A picture of 2048 rows of 12 KiB: two of the upload's bands.
void saveTwoBandPicture(const std::string &path) {
    SDL_Surface *picture = SDL_CreateRGBSurfaceWithFormat(0, 4096, 2048, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 90, 60, 30));
    ASSERT_EQ(IMG_SavePNG(picture, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(picture);
}

// The picture and the shim's switches for the moment.
EnvList prepareLoad(const std::string &dir, LoadMoment moment, const std::string &holdFile) {
    const std::string picture = dir + "/crate1_diffuse.png";
    switch (moment) {
    case LoadMoment::Rendering:
        copyFile(std::string(TESSOLUME_CORPUS_DIR) + "/slow-to-render.svg", picture);
        return {};
    case LoadMoment::ReadingScans:
        copyFile(std::string(TESSOLUME_CORPUS_DIR) + "/thousands-of-scans.jpg", picture);
        return {};
    case LoadMoment::Stalled:
        return {{"TESSOLUME_TEST_DECODER", "stall"}};
    case LoadMoment::Uploading:
        saveTwoBandPicture(picture);
        return {{HOLD_UPLOAD.name, holdFile}};
    }
    return {};
}

// The quit comes while the picture loads: the demo ends at once with status 1 and no box,
// leaving nothing running.
TEST_P(QuitWhileLoading, EndsTheDemoWithStatusOneAndNothingLeft) {
    const LoadQuitCase &c = GetParam();
    const std::string dir = makeDemoDir(), holdFile = dir + "/held-upload";
    const EnvList env = prepareLoad(dir, c.moment, holdFile);
    if (HasFailure()) {
        return;
    }
    const int watch = watchFolder(dir, IN_CLOSE_NOWRITE);
    ASSERT_GE(watch, 0);
    Demo demo = startDemo(dir, shimEnv(dir, env), c.platform);
    WindowInfo window;
    // Once the picture has been read the demo is decoding it; the shim says when it uploads.
    const auto pictureRead = [&] {
        const std::vector<std::string> read = watchedFiles(watch);
        return std::find(read.begin(), read.end(), "crate1_diffuse.png") != read.end();
    };
    // Found as soon as it is listed: waitForWindow waits for wine's first frame.
    const bool windowUp =
        c.quit != LoadQuit::WindowClose ||
        (waitUntil([&] { return findWindow(demo, "Tessolume", &window) || waitForExit(demo, 0); },
                   guardMs(demo, PLATFORM_GUARD)) &&
         !waitForExit(demo, 0));
    const bool loading = windowUp &&
                         (c.moment == LoadMoment::Uploading
                              ? waitForHold(demo, holdFile, HELD_IN_UPLOAD)
                              : waitUntil([&] { return pictureRead() || waitForExit(demo, 0); },
                                          guardMs(demo, PLATFORM_GUARD))) &&
                         !waitForExit(demo, 0);
    close(watch);
    const auto asked = std::chrono::steady_clock::now();
    if (loading) {
        if (c.quit == LoadQuit::WindowClose) {
            sendCloseRequest(demo, window);
        } else {
            kill(demo.pid, c.quit == LoadQuit::Sigterm ? SIGTERM : SIGINT);
        }
    }
    const bool exited = loading && waitForExit(demo, 30000);
    const auto exitSeen = std::chrono::steady_clock::now();
    std::vector<std::string> left;
    waitUntil([&] { return (left = runningInGroup(demo.pid)).empty(); });
    endDemo(demo);
    ASSERT_TRUE(loading) << "the demo ended before it was loading the picture";
    ASSERT_TRUE(exited) << "still running after the quit";
    // For the record (seen within waitUntil's 10 ms steps): how long the ending took.
    std::cout << platformRowName(c.name, c.platform) << ": status " << demo.exitStatus << " seen "
              << std::chrono::duration_cast<std::chrono::milliseconds>(exitSeen - asked).count()
              << " ms after the quit was asked for\n";
    EXPECT_EQ(demo.exitStatus, 1);
    expectLogLines(demoStderrLines(demo),
                   {imageRefused("decoding was stopped by a request to quit")});
    EXPECT_TRUE(demoStdoutLines(demo).empty()) << "a frame was drawn";
    EXPECT_TRUE(recordedMessageBoxes(demo).empty()) << recordedMessageBoxes(demo).front();
    EXPECT_TRUE(left.empty()) << "left running: " << left.front();
}

INSTANTIATE_TEST_SUITE_P(Table, QuitWhileLoading, testing::ValuesIn(LOAD_QUITS),
                         rowName<LoadQuitCase>);

} // namespace
