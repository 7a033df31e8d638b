// test_variables: the environment variables through which the test scripts tell the tests
// what they set up. The tests use only the servers named here, never the user's own
// DISPLAY or WAYLAND_DISPLAY, so that running them from a desktop leaves it alone.
#pragma once

#include <string>

// One of the scripts' variables, by its name: each is spelled here only.
struct TestVariable {
    const char *name;
};

// The private Xvfb server (scripts/lib/test-servers.sh).
inline constexpr TestVariable X11_DISPLAY{"TESSOLUME_X11_DISPLAY"};
// A private Xvfb server without the GLX extension (scripts/lib/test-servers.sh).
inline constexpr TestVariable NO_GLX_DISPLAY{"TESSOLUME_NO_GLX_DISPLAY"};
// The private weston (scripts/lib/weston.sh): its Wayland socket and runtime folder, its
// XWayland server and the X server its own window is on (where input goes in).
inline constexpr TestVariable WAYLAND_SOCKET{"TESSOLUME_WAYLAND_SOCKET"};
inline constexpr TestVariable WAYLAND_RUNTIME_DIR{"TESSOLUME_WAYLAND_RUNTIME_DIR"};
inline constexpr TestVariable XWAYLAND_DISPLAY{"TESSOLUME_XWAYLAND_DISPLAY"};
inline constexpr TestVariable WESTON_X_DISPLAY{"TESSOLUME_WESTON_X_DISPLAY"};
// The foreign CPUs' half (scripts/lib/foreign-cpus-suite.sh): the root their libraries are in,
// the big-endian Xvfb, and the demo and preload shim built for s390x and for arm64.
inline constexpr TestVariable FOREIGN_SYSROOT{"TESSOLUME_FOREIGN_SYSROOT"};
inline constexpr TestVariable BIG_ENDIAN_DISPLAY{"TESSOLUME_BIG_ENDIAN_DISPLAY"};
inline constexpr TestVariable S390X_DEMO{"TESSOLUME_S390X_DEMO"};
inline constexpr TestVariable S390X_SHIM{"TESSOLUME_S390X_SHIM"};
inline constexpr TestVariable ARM64_DEMO{"TESSOLUME_ARM64_DEMO"};
inline constexpr TestVariable ARM64_SHIM{"TESSOLUME_ARM64_SHIM"};
// The folder holding sdl2-compat's libSDL2-2.0.so.0 and the libSDL3.so.0 it loads, built
// from Debian's sources (scripts/lib/sdl2-compat.sh).
inline constexpr TestVariable SDL2_COMPAT_LIBRARY_PATH{"TESSOLUME_SDL2_COMPAT_LIBRARY_PATH"};
// Windows under wine (scripts/lib/wine.sh): the wine loader of 64-bit programs, a pristine
// wine prefix to copy for each demo, and the demo built for wine (scripts/build-windows.sh).
inline constexpr TestVariable WINE{"TESSOLUME_WINE"};
inline constexpr TestVariable WINE_PREFIX{"TESSOLUME_WINE_PREFIX"};
inline constexpr TestVariable WINDOWS_DEMO{"TESSOLUME_WINDOWS_DEMO"};
// Optional: the folder the tests make their work folders in, in place of the build's
// tests/work (a test that runs this binary again gives the run a folder of its own).
inline constexpr TestVariable WORK_ROOT{"TESSOLUME_WORK_ROOT"};
// Optional: a folder where the crate comparisons also keep both pictures, to be shown.
inline constexpr TestVariable SCREENSHOT_DIR{"TESSOLUME_SCREENSHOT_DIR"};
// The test command running the tests: the suite (a row's) whose platforms it has set up,
// where each case of them must run.
inline constexpr TestVariable SUITE_SET_UP{"TESSOLUME_SUITE_SET_UP"};
// Set by a test for the preload shim (tests/preload_shim.cpp): the file through which the
// demo's exit is held, in SDL_Quit before SDL's own runs and after the demo's exit handlers,
// for the test to act at either moment (see HeldQuit).
inline constexpr TestVariable HOLD_SDL_QUIT{"TESSOLUME_TEST_HOLD_SDL_QUIT"};
// Set by a test for the shim: the file that says when the picture's upload is held, before
// its first band of rows, until a quit is queued.
inline constexpr TestVariable HOLD_UPLOAD{"TESSOLUME_TEST_HOLD_UPLOAD"};
// Set by the build only: each demo test writes its name and labels to this file and skips.
inline constexpr TestVariable LIST_LABELS{"TESSOLUME_LIST_LABELS"};
// The scripts also mark every process of a run with TESSOLUME_TEST_RUN, to find leftovers;
// the tests do not read it.

// The first byte of HOLD_SDL_QUIT's file, in turn: the shim writes where the exit is held,
// the test lets it go on. HOLD_UPLOAD's holds HELD_IN_UPLOAD once the upload is held.
enum HeldQuit : char {
    HELD_IN_SDL_QUIT = 1,
    RELEASED_IN_SDL_QUIT,
    HELD_AFTER_EXIT_HANDLERS,
    RELEASED_AFTER_EXIT_HANDLERS,
    HELD_IN_UPLOAD,
};

// The value of `variable`, or "" where it is not set.
std::string valueOf(TestVariable variable);
