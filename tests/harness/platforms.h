// platforms: the table of platforms the demo is tested on. A row says what a platform
// needs set up, how the demo starts there and with which environment, where its input
// goes, how its window is found and read and how "idle" is probed, and which behaviours
// are tested on it: adding a platform is adding a row.
#pragma once

#include "test_variables.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using EnvList = std::vector<std::pair<std::string, std::string>>;

enum class Platform {
    X11,           // SDL's X11 driver on the private Xvfb
    Softpipe,      // the same with Mesa's softpipe driver in place of llvmpipe
    Zink,          // the same with Mesa's zink driver on lavapipe, where the release has it
    X11WithoutGlx, // SDL's X11 driver on an Xvfb without the GLX extension
    Wayland,       // SDL's Wayland driver in the private weston, which libdecor decorates
    XWayland,      // SDL's X11 driver on the private weston's XWayland server
    Sdl2Compat,    // sdl2-compat over SDL3 in place of SDL 2, on the private Xvfb
    Sdl2CompatWayland, // the same in the private weston, SDL3 choosing its driver itself
    S390x,         // the demo built for big-endian s390x, run under qemu on a big-endian Xvfb
    Arm64,         // the demo built for arm64, run under qemu on the private Xvfb
    Windows,       // the demo built for Windows, run under wine64 on the private Xvfb
};

// The behaviours a row is tested for, as bits.
enum Behaviour : unsigned {
    LOOP = 1u << 0,            // its window, one frame per event and none without
    QUIT_BY_SIGTERM = 1u << 1, // one last frame and status 0 after SIGTERM,
    QUIT_BY_SIGINT = 1u << 2,  // SIGINT,
    QUIT_BY_CLOSING = 1u << 3, // or closing the window
    QUADRANTS = 1u << 4,       // a quadrant texture drawn exactly where it belongs
    CRATE = 1u << 5,           // the shipped crate as X11 draws it, within a tolerance
    ERROR_BOX = 1u << 6,       // a missing texture's real Error box, until it is dismissed
};

// How a platform's window is found and read.
enum class Screen {
    X,            // the X server's window tree (xwininfo) and its pixels (import)
    XUnderWeston, // the same tree, with pixels read from weston's screenshot
    Weston,       // weston's screenshot only: the window is found by what the demo draws
    WineFrame,    // the X window tree, in which wine draws the frame itself: the contents are
                  // the frame's one child window
};

// A word of a platform's command or environment: text as written, or what the test reads
// where it runs: the value of one of the scripts' variables, this build's demo or preload
// shim, or (as an environment variable's value) the variable removed.
struct Word {
    enum class Kind { Text, Variable, Demo, Shim, Unset };
    Kind kind;
    const char *text; // the text, or the variable's name

    Word(const char *text) : kind(Kind::Text), text(text) {}
    Word(TestVariable variable) : kind(Kind::Variable), text(variable.name) {}
    constexpr Word(Kind kind) : kind(kind), text("") {}
};
inline const Word THIS_BUILDS_DEMO{Word::Kind::Demo};
inline const Word THIS_BUILDS_SHIM{Word::Kind::Shim};
inline const Word UNSET{Word::Kind::Unset};

// A platform's row. It is set up where the scripts have set every variable it names.
struct PlatformRow {
    Platform platform;
    const char *name;                // in test names and messages, and a ctest label
    const char *suite = "main";      // a ctest label: the test command that sets it up
    std::vector<const char *> tools; // the programs the tests run for it
    // The Vulkan driver it draws through, by its ICD file's name ("lvp" for lavapipe's
    // lvp_icd.<cpu>.json), or nullptr for none.
    const char *vulkanDriver = nullptr;
    std::vector<Word> command = {THIS_BUILDS_DEMO};
    Word shim = THIS_BUILDS_SHIM; // tests/preload_shim.cpp, built for the demo's CPU, or UNSET
    // A Windows program's: a pristine wine prefix, which each demo runs in a copy of, in its
    // folder; its wineserver, and all that runs in it, end with the demo. Unnamed elsewhere.
    TestVariable winePrefix = {""};
    std::vector<std::pair<const char *, Word>> env;
    TestVariable inputDisplay;  // the X server where input goes in
    TestVariable windowDisplay; // the X server its windows are on
    Screen screen = Screen::X;
    // The servers after a round trip to which whatever they made of the input so far is in
    // the demo's socket: then the demo is idle once it sleeps in SDL's wait for input.
    std::vector<TestVariable> roundTripDisplays; // xdotool's, to these X servers
    bool roundTripToWeston = false;              // wayland-info's, to the private weston
    unsigned behaviours = 0;
    int crateTolerance = 0; // the largest channel difference from X11's crate (CRATE)
    // The events a request to close the window comes as (QUIT_BY_CLOSING): SDL 2's window
    // event and its quit.
    int closeEvents = 2;
    // How many hang guards each wait for the demo has: more than one where it runs emulated.
    int hangGuards = 1;
};

const std::vector<PlatformRow> &platformTable();
const PlatformRow &platformRow(Platform platform);
const char *platformName(Platform platform);
void PrintTo(Platform platform, std::ostream *os); // for GoogleTest's messages
// The platforms whose rows have `behaviour`.
std::vector<Platform> platformsWith(Behaviour behaviour);
// A row's name: `pattern` with the platform's name in place of its "*".
std::string platformRowName(const std::string &pattern, Platform platform);
// Cases that differ only in their platform, as one row a platform: each case once on each of
// the platforms listed with it, set in its field `platform`.
template <typename Case>
std::vector<Case> platformRows(const std::vector<std::pair<Case, std::vector<Platform>>> &cases) {
    std::vector<Case> rows;
    for (const auto &[onePlatform, platforms] : cases) {
        for (Platform platform : platforms) {
            rows.push_back(onePlatform);
            rows.back().platform = platform;
        }
    }
    return rows;
}
// False, with the reason, where no test command has set the platform up.
bool platformSetUp(Platform platform, std::string *why);
// False, with the reason, where the Vulkan driver the platform draws through is missing.
bool vulkanDriverInstalled(Platform platform, std::string *why);
// The demo's command, its preload shim and its environment on `platform`, with the
// variables' values in place.
std::vector<std::string> demoCommand(Platform platform);
std::string demoShim(Platform platform);
EnvList demoEnvironment(Platform platform);
// Whether the platform's demo runs under wine.
bool runsUnderWine(Platform platform);
// The shell commands of the platform's round trips, in order.
std::vector<std::string> roundTripCommands(Platform platform);
