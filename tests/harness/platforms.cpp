// platforms: the table of platforms the demo is tested on, and what the tests read of it.
#include "platforms.h"

#include "commands.h"
#include "test_variables.h"

#include <cstdlib>

namespace {

// The X tools every platform with an X server needs: its window tree, input and pixels.
#define X_TOOLS "xwininfo", "xdotool", "import"

const std::vector<PlatformRow> TABLE = {
    {Platform::X11,
     "X11",
     "main",
     {X11_DISPLAY_VARIABLE},
     {X_TOOLS},
     {"DEMO"},
     {{"DISPLAY", "$TESSOLUME_X11_DISPLAY"}, {"WAYLAND_DISPLAY", "<unset>"}},
     X11_DISPLAY_VARIABLE,
     X11_DISPLAY_VARIABLE,
     Screen::X,
     {"DISPLAY=$TESSOLUME_X11_DISPLAY xdotool getmouselocation"},
     LOOP | QUIT_BY_SIGTERM | QUIT_BY_SIGINT | QUIT_BY_CLOSING | QUADRANTS,
     0,
     1},
    {Platform::Softpipe,
     "Softpipe",
     "main",
     {X11_DISPLAY_VARIABLE},
     {X_TOOLS},
     {"DEMO"},
     {{"DISPLAY", "$TESSOLUME_X11_DISPLAY"},
      {"WAYLAND_DISPLAY", "<unset>"},
      {"GALLIUM_DRIVER", "softpipe"}},
     X11_DISPLAY_VARIABLE,
     X11_DISPLAY_VARIABLE,
     Screen::X,
     {"DISPLAY=$TESSOLUME_X11_DISPLAY xdotool getmouselocation"},
     LOOP | QUADRANTS,
     0,
     1},
    // The demo draws through EGL only, so a server without GLX makes no difference to it.
    {Platform::X11WithoutGlx,
     "X11WithoutGlx",
     "main",
     {NO_GLX_DISPLAY_VARIABLE},
     {X_TOOLS},
     {"DEMO"},
     {{"DISPLAY", "$TESSOLUME_NO_GLX_DISPLAY"}, {"WAYLAND_DISPLAY", "<unset>"}},
     NO_GLX_DISPLAY_VARIABLE,
     NO_GLX_DISPLAY_VARIABLE,
     Screen::X,
     {"DISPLAY=$TESSOLUME_NO_GLX_DISPLAY xdotool getmouselocation"},
     LOOP | QUIT_BY_SIGTERM,
     0,
     1},
    // Input goes into the X server weston's own window is on, and weston passes it on;
    // the round trips reach both. Message boxes (zenity's) show on its XWayland server.
    {Platform::Wayland,
     "Wayland",
     "main",
     {WAYLAND_SOCKET_VARIABLE, WAYLAND_RUNTIME_DIR_VARIABLE, XWAYLAND_DISPLAY_VARIABLE,
      WESTON_X_DISPLAY_VARIABLE},
     {"weston-screenshooter", "wayland-info", "xdotool", "xwininfo"},
     {"DEMO"},
     {
         {"SDL_VIDEODRIVER", "wayland"},
         {"WAYLAND_DISPLAY", "$TESSOLUME_WAYLAND_SOCKET"},
         {"XDG_RUNTIME_DIR", "$TESSOLUME_WAYLAND_RUNTIME_DIR"},
         {"DISPLAY", "<unset>"},
#ifdef TESSOLUME_SANITIZE
         // The Wayland stack's own leaks at exit, which X11 runs do not have.
         {"LSAN_OPTIONS",
          "suppressions=" TESSOLUME_LSAN_WAYLAND_SUPPRESSIONS ":print_suppressions=0"},
#endif
     },
     WESTON_X_DISPLAY_VARIABLE,
     XWAYLAND_DISPLAY_VARIABLE,
     Screen::Weston,
     {"DISPLAY=$TESSOLUME_WESTON_X_DISPLAY xdotool getmouselocation",
      "XDG_RUNTIME_DIR=$TESSOLUME_WAYLAND_RUNTIME_DIR WAYLAND_DISPLAY=$TESSOLUME_WAYLAND_SOCKET "
      "wayland-info"},
     LOOP | QUIT_BY_SIGTERM | QUIT_BY_CLOSING | QUADRANTS | CRATE,
     2,
     1},
    {Platform::XWayland,
     "XWayland",
     "main",
     {WAYLAND_SOCKET_VARIABLE, WAYLAND_RUNTIME_DIR_VARIABLE, XWAYLAND_DISPLAY_VARIABLE,
      WESTON_X_DISPLAY_VARIABLE},
     {"weston-screenshooter", "xdotool", "xwininfo"},
     {"DEMO"},
     {{"SDL_VIDEODRIVER", "x11"},
      {"DISPLAY", "$TESSOLUME_XWAYLAND_DISPLAY"},
      {"WAYLAND_DISPLAY", "<unset>"}},
     WESTON_X_DISPLAY_VARIABLE,
     XWAYLAND_DISPLAY_VARIABLE,
     Screen::XUnderWeston,
     {"DISPLAY=$TESSOLUME_WESTON_X_DISPLAY xdotool getmouselocation",
      "DISPLAY=$TESSOLUME_XWAYLAND_DISPLAY xdotool getmouselocation"},
     LOOP | QUADRANTS | CRATE,
     2,
     1},
    // llvmpipe generates other code on s390x (128-bit vectors, the CPU's own rounding): the
    // lit crate differs by up to 3 in places; channels in the wrong byte order would differ
    // by tens. Its crate is compared with the private Xvfb's. Under qemu, and more so on a
    // busy machine, its first frame can take a minute: its waits have four hang guards.
    {Platform::S390x,
     "S390x",
     "big-endian",
     {BIG_ENDIAN_DISPLAY_VARIABLE, S390X_DEMO_VARIABLE, S390X_SYSROOT_VARIABLE,
      X11_DISPLAY_VARIABLE},
     {"qemu-s390x-static", X_TOOLS},
     {"qemu-s390x-static", "-L", "$TESSOLUME_S390X_SYSROOT", "$TESSOLUME_S390X_DEMO"},
     {{"SDL_VIDEODRIVER", "x11"},
      {"DISPLAY", "$TESSOLUME_BIG_ENDIAN_DISPLAY"},
      {"WAYLAND_DISPLAY", "<unset>"}},
     BIG_ENDIAN_DISPLAY_VARIABLE,
     BIG_ENDIAN_DISPLAY_VARIABLE,
     Screen::X,
     {"DISPLAY=$TESSOLUME_BIG_ENDIAN_DISPLAY xdotool getmouselocation"},
     LOOP | QUIT_BY_SIGTERM | QUADRANTS | CRATE,
     6,
     4},
};

// A word of a row with the variables' values in place.
std::string expand(const std::string &word) {
    if (word == "DEMO") {
        return TESSOLUME_BINARY;
    }
    if (word.rfind('$', 0) == 0) {
        return variable(word.c_str() + 1);
    }
    return word;
}

} // namespace

const std::vector<PlatformRow> &platformTable() {
    return TABLE;
}

const PlatformRow &platformRow(Platform platform) {
    for (const PlatformRow &row : TABLE) {
        if (row.platform == platform) {
            return row;
        }
    }
    abort(); // every platform has its row
}

const char *platformName(Platform platform) {
    return platformRow(platform).name;
}

void PrintTo(Platform platform, std::ostream *os) {
    *os << platformName(platform);
}

std::vector<Platform> platformsWith(Behaviour behaviour) {
    std::vector<Platform> platforms;
    for (const PlatformRow &row : TABLE) {
        if (row.behaviours & behaviour) {
            platforms.push_back(row.platform);
        }
    }
    return platforms;
}

bool platformReady(Platform platform, std::string *why) {
    const PlatformRow &row = platformRow(platform);
    for (const char *name : row.variables) {
        if (variable(name).empty()) {
            *why = std::string("no ") + row.name + " platform set up for the tests (" + name +
                   " is not set): " +
                   (std::string(row.suite) == "big-endian"
                        ? "scripts/test-big-endian.sh sets it up"
                        : "scripts/test.sh and scripts/with-test-servers.sh set it up");
            return false;
        }
    }
    for (const char *tool : row.tools) {
        if (!toolInstalled(tool, why)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> demoCommand(Platform platform) {
    std::vector<std::string> words;
    for (const std::string &word : platformRow(platform).command) {
        words.push_back(expand(word));
    }
    return words;
}

EnvList demoEnvironment(Platform platform) {
    EnvList env;
    for (const auto &[name, value] : platformRow(platform).env) {
        env.emplace_back(name, expand(value));
    }
    return env;
}
