// harness: runs the real demo in a scratch folder on the test X server, the private weston
// or the big-endian X server, gives it input and watches it.
#pragma once

#include <SDL.h>
#include <functional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Shaders that pass the quad and the texture through unchanged, without turning the
// picture upright: the image's first row lies along the quad's bottom edge.
extern const char *const PASS_THROUGH_VERT;
extern const char *const PASS_THROUGH_FRAG;

// Where the demo runs, and so how a test starts it, gives it input and reads its screen.
enum class Platform {
    X11,      // SDL's X11 driver on the test X server (Xvfb)
    Wayland,  // SDL's Wayland driver in the private weston, which libdecor decorates
    XWayland, // SDL's X11 driver on the private weston's XWayland server
    S390x,    // the demo built for big-endian s390x, run under qemu on a big-endian Xvfb
};
const char *platformName(Platform platform);
void PrintTo(Platform platform, std::ostream *os); // for GoogleTest's messages
// False, with the reason, where the test command has not set the platform up.
bool platformAvailable(Platform platform, std::string *why);
// Skips the running test where its platform is not set up.
#define SKIP_UNLESS_AVAILABLE(platform)                                                            \
    do {                                                                                           \
        std::string why_;                                                                          \
        if (!platformAvailable(platform, &why_)) {                                                 \
            GTEST_SKIP() << why_;                                                                  \
        }                                                                                          \
    } while (0)

struct WindowInfo {
    std::string id; // as xwininfo prints it, e.g. 0x400002; empty on Wayland
    int x = 0, y = 0, width = 0, height = 0; // the contents, in screen coordinates
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// A fresh, empty folder below the build tree, named after the running test.
std::string makeWorkDir();
// A fresh folder holding the demo's own three data files.
std::string makeDemoDir();

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &contents);
void copyFile(const std::string &from, const std::string &to);
std::vector<std::string> splitLines(const std::string &text);

// A bound on every wait for the demo, there only to stop a hang: each wait ends as soon as
// its evidence (a line, a window, an exit) is there, so a loaded machine only makes it slower.
const int HANG_GUARD_MS = 60000;

// A demo started by a test. Going out of scope ends its whole process group (a message box
// lives in a forked child), on every path out of the test; when the test has failed by then,
// it first prints what the demo wrote and which windows are on the screen.
struct Demo {
    pid_t pid = -1; // also the id of its process group
    std::string dir;
    int exitStatus = -1; // set once it has been reaped
    Platform platform = Platform::X11;
    bool ended = false; // its process group killed and the demo reaped

    Demo() = default;
    Demo(Demo &&other) noexcept;
    Demo &operator=(Demo &&other) noexcept;
    Demo(const Demo &) = delete;
    Demo &operator=(const Demo &) = delete;
    ~Demo();
};

// Starts the demo in `dir` on `platform` with its output going to dir/stdout.txt and
// dir/stderr.txt. `env` adds or overrides variables; a value of "<unset>" removes one.
// SIGINT is left at its default, so the demo can be interrupted as from a terminal.
Demo startDemo(const std::string &dir, const EnvList &env = {}, Platform platform = Platform::X11);
// The same, run as `launcher`'s words followed by the demo's path (a tool such as valgrind).
Demo startDemoUnder(const std::vector<std::string> &launcher, const std::string &dir,
                    const EnvList &env = {}, Platform platform = Platform::X11);
// Waits up to `timeoutMs` for the demo to end; false if it is still running.
bool waitForExit(Demo &demo, int timeoutMs = HANG_GUARD_MS);
// Kills what is left of the demo's process group and reaps the demo.
void endDemo(Demo &demo);
// What the demo has written and what the screen shows, for a failure message.
std::string describeDemo(const Demo &demo);

std::vector<std::string> demoStdoutLines(const Demo &demo);
std::vector<std::string> demoStderrLines(const Demo &demo);

// Stands for the driver's own compile or link log in an expected list of log lines: one
// SDL_Log line, which may run on over several lines of text.
extern const char *const DRIVER_LOG;
// Stands for libpng's own warnings and errors, which it writes to standard error itself:
// any number of lines that start with "libpng warning: " or "libpng error: ". Their wording
// and count are libpng's, and may differ between its versions and even between runs.
extern const char *const LIBPNG_LINES;
// An expected log line that ends in a library's own reason (SDL's error text, say): the
// program's part must match exactly, and the library's must begin with `reasonStart`;
// what a library adds after that (SDL 2.32 adds the system's error) is its own.
std::string withLibraryReason(const std::string &programPart, const std::string &reasonStart);
// The demo's line for an image it could not load, with SDL_image's reason.
std::string imageLoadFailed(const std::string &reasonStart);
// Checks the demo's standard error against the texts it passed to SDL_Log, in order.
// LIBPNG_LINES stands for any lines libpng writes to standard error itself.
void expectLogLines(const std::vector<std::string> &actual,
                    const std::vector<std::string> &expected);

// Polls `condition` every 10 ms until it holds or `timeoutMs` has passed.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = HANG_GUARD_MS);
// Waits for the demo's first frame line; false if it ended or hung first.
bool waitForFirstFrame(Demo &demo);
// Waits for more than `lines` frame lines; false if the demo ended or hung first.
bool waitForFrames(Demo &demo, size_t lines);
// Waits for the demo's top-level window named `name`; false if the demo ended or hung
// first. On Wayland no tool here reads a window's title: the window is the demo's drawing,
// found on the screen by its border (see findWindow).
bool waitForWindow(Demo &demo, const std::string &name, WindowInfo *window);
// Waits until the demo has drawn a frame for every event the X server has sent it so far,
// and returns its line count then (0 if it ended or hung first). The evidence: after a
// round trip to the server, the demo's main thread sleeps in SDL's untimed wait for input,
// which SDL enters only when its own queue and Xlib's are empty.
size_t waitForIdle(Demo &demo);

// Output of a shell command, with its exit status in `status` when given (-1 if it did not
// exit by itself). One that runs past `timeoutMs` is killed, with all it started, and fails
// the test.
std::string runCommand(const std::string &command, int *status = nullptr,
                       int timeoutMs = HANG_GUARD_MS);

// Looks up a top-level window of the demo's platform by its exact name.
bool findWindow(const Demo &demo, const std::string &name, WindowInfo *window);
// Moves the pointer to a point on the demo's screen; each move is one motion event.
void movePointer(const Demo &demo, int x, int y);
// Presses or releases the first mouse button where the pointer is.
void pressButton(const Demo &demo);
void releaseButton(const Demo &demo);
// The window's contents as the demo's screen shows them, in SDL_PIXELFORMAT_RGB24.
SDL_Surface *screenshotWindow(const Demo &demo, const WindowInfo &window);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &other) const {
        return r == other.r && g == other.g && b == other.b;
    }
    bool operator!=(const Rgb &other) const {
        return !(*this == other);
    }
};
Rgb pixelAt(const SDL_Surface *rgb24, int x, int y);
std::string toString(const Rgb &colour);

// The message boxes the demo asked for, recorded by the preload shim as
// "flags|title|message|parent" lines.
std::vector<std::string> recordedMessageBoxes(const Demo &demo);
// Environment that preloads the shim so that the demo's message boxes are recorded in
// `dir` instead of shown. `extra` adds the shim's other switches.
EnvList shimEnv(const std::string &dir, const EnvList &extra = {});
