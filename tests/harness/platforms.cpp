// platforms: the table of platforms the demo is tested on, and what the tests read of it.
#include "platforms.h"

#include "commands.h"
#include "test_variables.h"

#include <cstdlib>
#include <dirent.h>

namespace {

// The X tools every platform with an X server needs: its window tree, input and pixels.
#define X_TOOLS "xwininfo", "xdotool", "import"

// sdl2-compat 2.32.54, which the Sdl2Compat rows run, also passes SDL3's own close request on
// as an event of a type SDL 2 does not have, between SDL 2's window event and the quit (the
// 2.32.74 of Debian testing no longer does).
const int SDL2_COMPAT_CLOSE_EVENTS = 3;

// The row of a Wayland driver in the private weston, which libdecor decorates, with the
// environment the driver needs: input goes into the X server weston's own window is on, and
// weston passes it on; the round trips reach both. Message boxes (zenity's) show on its
// XWayland server.
PlatformRow inWeston(Platform platform, const char *name,
                     std::vector<std::pair<const char *, Word>> env, int closeEvents) {
    env.insert(env.end(), {
                              {"WAYLAND_DISPLAY", WAYLAND_SOCKET},
                              {"XDG_RUNTIME_DIR", WAYLAND_RUNTIME_DIR},
                              {"DISPLAY", UNSET},
#ifdef TESSOLUME_SANITIZE
                              // The Wayland stack's own leaks at exit, which X11 runs do not
                              // have.
                              {"LSAN_OPTIONS", "suppressions=" TESSOLUME_LSAN_WAYLAND_SUPPRESSIONS
                                               ":print_suppressions=0"},
#endif
                          });
    return {
        .platform = platform,
        .name = name,
        .tools = {"weston-screenshooter", "wayland-info", "xdotool", "xwininfo"},
        .env = env,
        .inputDisplay = WESTON_X_DISPLAY,
        .windowDisplay = XWAYLAND_DISPLAY,
        .screen = Screen::Weston,
        .roundTripDisplays = {WESTON_X_DISPLAY},
        .roundTripToWeston = true,
        .behaviours = LOOP | QUIT_BY_SIGTERM | QUIT_BY_CLOSING | QUADRANTS | CRATE,
        .crateTolerance = 2,
        .closeEvents = closeEvents,
    };
}

const std::vector<PlatformRow> TABLE = {
    {
        .platform = Platform::X11,
        .name = "X11",
        .tools = {X_TOOLS},
        .env = {{"DISPLAY", X11_DISPLAY}, {"WAYLAND_DISPLAY", UNSET}},
        .inputDisplay = X11_DISPLAY,
        .windowDisplay = X11_DISPLAY,
        .roundTripDisplays = {X11_DISPLAY},
        .behaviours =
            LOOP | QUIT_BY_SIGTERM | QUIT_BY_SIGINT | QUIT_BY_CLOSING | QUADRANTS | ERROR_BOX,
    },
    {
        .platform = Platform::Softpipe,
        .name = "Softpipe",
        .tools = {X_TOOLS},
        .env = {{"DISPLAY", X11_DISPLAY},
                {"WAYLAND_DISPLAY", UNSET},
                {"GALLIUM_DRIVER", "softpipe"}},
        .inputDisplay = X11_DISPLAY,
        .windowDisplay = X11_DISPLAY,
        .roundTripDisplays = {X11_DISPLAY},
        .behaviours = LOOP | QUADRANTS,
    },
    // Mesa's zink, drawing through Vulkan on lavapipe: the same GL calls through another
    // driver. The loader's override gives it a window to show its frames in; named by
    // GALLIUM_DRIVER instead, Mesa's software loader runs it where its frames never reach
    // the window, which stays black for any program.
    {
        .platform = Platform::Zink,
        .name = "Zink",
        .tools = {X_TOOLS},
        .vulkanDriver = "lvp",
        .env = {{"DISPLAY", X11_DISPLAY},
                {"WAYLAND_DISPLAY", UNSET},
                {"LIBGL_ALWAYS_SOFTWARE", "1"},
                {"MESA_LOADER_DRIVER_OVERRIDE", "zink"}},
        .inputDisplay = X11_DISPLAY,
        .windowDisplay = X11_DISPLAY,
        .roundTripDisplays = {X11_DISPLAY},
        .behaviours = LOOP | QUADRANTS,
    },
    // The demo draws through EGL only, so a server without GLX makes no difference to it.
    {
        .platform = Platform::X11WithoutGlx,
        .name = "X11WithoutGlx",
        .tools = {X_TOOLS},
        .env = {{"DISPLAY", NO_GLX_DISPLAY}, {"WAYLAND_DISPLAY", UNSET}},
        .inputDisplay = NO_GLX_DISPLAY,
        .windowDisplay = NO_GLX_DISPLAY,
        .roundTripDisplays = {NO_GLX_DISPLAY},
        .behaviours = LOOP | QUIT_BY_SIGTERM,
    },
    inWeston(Platform::Wayland, "Wayland", {{"SDL_VIDEODRIVER", "wayland"}}, 2),
    {
        .platform = Platform::XWayland,
        .name = "XWayland",
        .tools = {"weston-screenshooter", "xdotool", "xwininfo"},
        .env = {{"SDL_VIDEODRIVER", "x11"},
                {"DISPLAY", XWAYLAND_DISPLAY},
                {"WAYLAND_DISPLAY", UNSET}},
        .inputDisplay = WESTON_X_DISPLAY,
        .windowDisplay = XWAYLAND_DISPLAY,
        .screen = Screen::XUnderWeston,
        .roundTripDisplays = {WESTON_X_DISPLAY, XWAYLAND_DISPLAY},
        .behaviours = LOOP | QUADRANTS | CRATE,
        .crateTolerance = 2,
    },
    // The demo as built, with sdl2-compat (SDL 2's interface over SDL3) and SDL3 in place of
    // SDL 2, as SDL 2 programs run on Debian testing. The same Mesa draws the same crate.
    // No runtime folder: SDL3 tries Wayland first, which must then pass over it silently.
    {
        .platform = Platform::Sdl2Compat,
        .name = "Sdl2Compat",
        .tools = {X_TOOLS},
        .env = {{"LD_LIBRARY_PATH", SDL2_COMPAT_LIBRARY_PATH},
                {"DISPLAY", X11_DISPLAY},
                {"WAYLAND_DISPLAY", UNSET},
                {"XDG_RUNTIME_DIR", UNSET}},
        .inputDisplay = X11_DISPLAY,
        .windowDisplay = X11_DISPLAY,
        .roundTripDisplays = {X11_DISPLAY},
        .behaviours = LOOP | QUIT_BY_SIGTERM | QUIT_BY_SIGINT | QUIT_BY_CLOSING | QUADRANTS | CRATE,
        .closeEvents = SDL2_COMPAT_CLOSE_EVENTS,
    },
    // No driver named and no X display: SDL3 finds its way to Wayland itself.
    inWeston(Platform::Sdl2CompatWayland, "Sdl2CompatWayland",
             {{"LD_LIBRARY_PATH", SDL2_COMPAT_LIBRARY_PATH}, {"SDL_VIDEODRIVER", UNSET}},
             SDL2_COMPAT_CLOSE_EVENTS),
    // llvmpipe generates other code on s390x (128-bit vectors, the CPU's own rounding): the
    // lit crate differs by up to 3 in places; channels in the wrong byte order would differ
    // by tens. Its crate is compared with the private Xvfb's. Under qemu, and more so on a
    // busy machine, its first frame can take a minute: its waits have four hang guards.
    {
        .platform = Platform::S390x,
        .name = "S390x",
        .suite = "foreign-cpus",
        .tools = {"qemu-s390x-static", X_TOOLS},
        .command = {"qemu-s390x-static", "-L", FOREIGN_SYSROOT, S390X_DEMO},
        .shim = S390X_SHIM,
        .env = {{"SDL_VIDEODRIVER", "x11"},
                {"DISPLAY", BIG_ENDIAN_DISPLAY},
                {"WAYLAND_DISPLAY", UNSET}},
        .inputDisplay = BIG_ENDIAN_DISPLAY,
        .windowDisplay = BIG_ENDIAN_DISPLAY,
        .roundTripDisplays = {BIG_ENDIAN_DISPLAY},
        .behaviours = LOOP | QUIT_BY_SIGTERM | QUADRANTS | CRATE,
        .crateTolerance = 6,
        .hangGuards = 4,
    },
    // llvmpipe's arm64 code (NEON vectors) lights the crate a little differently, by up to
    // 3 in places, as on s390x. arm64 is little-endian like this machine, so its demo shows
    // on the private Xvfb.
    {
        .platform = Platform::Arm64,
        .name = "Arm64",
        .suite = "foreign-cpus",
        .tools = {"qemu-aarch64-static", X_TOOLS},
        .command = {"qemu-aarch64-static", "-L", FOREIGN_SYSROOT, ARM64_DEMO},
        .shim = ARM64_SHIM,
        .env = {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", X11_DISPLAY}, {"WAYLAND_DISPLAY", UNSET}},
        .inputDisplay = X11_DISPLAY,
        .windowDisplay = X11_DISPLAY,
        .roundTripDisplays = {X11_DISPLAY},
        .behaviours = LOOP | QUIT_BY_SIGTERM | QUADRANTS | CRATE,
        .crateTolerance = 6,
        .hangGuards = 4,
    },
    // The demo built for Windows, run by wine64 on the private Xvfb, each time in a wine prefix
    // of its own. wine draws its windows' frames itself, handing none to a window manager
    // (its prefix says Managed=N: a managed window takes seconds to close). The preload shim
    // cannot reach a Windows program: idle.cpp reads its wait for input from wine's.
    {
        .platform = Platform::Windows,
        .name = "Windows",
        .tools = {"wineserver", X_TOOLS},
        .command = {WINE, WINDOWS_DEMO},
        .shim = UNSET,
        .winePrefix = WINE_PREFIX,
        .env = {{"DISPLAY", X11_DISPLAY},
                {"WAYLAND_DISPLAY", UNSET},
                {"WINEDEBUG", "-all"},
                // No wine-mono nor wine-gecko to install, which the demo does not need.
                {"WINEDLLOVERRIDES", "mscoree,mshtml="}},
        .inputDisplay = X11_DISPLAY,
        .windowDisplay = X11_DISPLAY,
        .screen = Screen::WineFrame,
        .roundTripDisplays = {X11_DISPLAY},
        .behaviours = LOOP | QUIT_BY_CLOSING | QUADRANTS | CRATE | ERROR_BOX,
    },
};

// A word of a row as the test reads it where it runs.
std::string expand(const Word &word) {
    switch (word.kind) {
    case Word::Kind::Text:
        return word.text;
    case Word::Kind::Variable:
        return valueOf({word.text});
    case Word::Kind::Demo:
        return TESSOLUME_BINARY;
    case Word::Kind::Shim:
        return TESSOLUME_SHIM;
    case Word::Kind::Unset:
        return "<unset>";
    }
    abort();
}

// Every variable the row names, which the test command that sets the platform up sets;
// those of the private weston where the screen is read through it.
std::vector<TestVariable> neededVariables(const PlatformRow &row) {
    std::vector<TestVariable> needed = {row.inputDisplay, row.windowDisplay};
    needed.insert(needed.end(), row.roundTripDisplays.begin(), row.roundTripDisplays.end());
    if (row.roundTripToWeston || row.screen == Screen::XUnderWeston ||
        row.screen == Screen::Weston) {
        needed.insert(needed.end(), {WAYLAND_SOCKET, WAYLAND_RUNTIME_DIR});
    }
    for (const Word &word : row.command) {
        if (word.kind == Word::Kind::Variable) {
            needed.push_back({word.text});
        }
    }
    if (row.shim.kind == Word::Kind::Variable) {
        needed.push_back({row.shim.text});
    }
    if (*row.winePrefix.name) {
        needed.push_back(row.winePrefix);
    }
    for (const auto &[name, value] : row.env) {
        if (value.kind == Word::Kind::Variable) {
            needed.push_back({value.text});
        }
    }
    return needed;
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

std::string platformRowName(const std::string &pattern, Platform platform) {
    const size_t star = pattern.find('*');
    return star == std::string::npos
               ? pattern
               : pattern.substr(0, star) + platformName(platform) + pattern.substr(star + 1);
}

bool platformSetUp(Platform platform, std::string *why) {
    const PlatformRow &row = platformRow(platform);
    for (const TestVariable variable : neededVariables(row)) {
        if (valueOf(variable).empty()) {
            *why = std::string("no ") + row.name + " platform set up for the tests (" +
                   variable.name + " is not set): " +
                   (std::string(row.suite) == "foreign-cpus"
                        ? "scripts/test-foreign-cpus.sh sets it up"
                        : "scripts/test.sh and scripts/with-test-servers.sh set it up");
            return false;
        }
    }
    return true;
}

bool vulkanDriverInstalled(Platform platform, std::string *why) {
    const char *driver = platformRow(platform).vulkanDriver;
    if (!driver) {
        return true;
    }
    const std::string prefix = std::string(driver) + "_icd.";
    const std::string icds = "/usr/share/vulkan/icd.d";
    DIR *dir = opendir(icds.c_str());
    bool found = false;
    for (dirent *entry; dir && !found && (entry = readdir(dir));) {
        found = std::string(entry->d_name).rfind(prefix, 0) == 0;
    }
    if (dir) {
        closedir(dir);
    }
    if (!found) {
        *why = "no Vulkan driver " + prefix + "*.json in " + icds +
               " (Debian package mesa-vulkan-drivers)";
    }
    return found;
}

std::vector<std::string> demoCommand(Platform platform) {
    std::vector<std::string> words;
    for (const Word &word : platformRow(platform).command) {
        words.push_back(expand(word));
    }
    return words;
}

std::string demoShim(Platform platform) {
    return expand(platformRow(platform).shim);
}

EnvList demoEnvironment(Platform platform) {
    EnvList env;
    for (const auto &[name, value] : platformRow(platform).env) {
        env.emplace_back(name, expand(value));
    }
    return env;
}

bool runsUnderWine(Platform platform) {
    return *platformRow(platform).winePrefix.name != '\0';
}

std::vector<std::string> roundTripCommands(Platform platform) {
    const PlatformRow &row = platformRow(platform);
    std::vector<std::string> commands;
    for (const TestVariable display : row.roundTripDisplays) {
        commands.push_back("DISPLAY=" + valueOf(display) + " xdotool getmouselocation");
    }
    if (row.roundTripToWeston) {
        commands.push_back("XDG_RUNTIME_DIR=" + valueOf(WAYLAND_RUNTIME_DIR) +
                           " WAYLAND_DISPLAY=" + valueOf(WAYLAND_SOCKET) + " wayland-info");
    }
    return commands;
}
