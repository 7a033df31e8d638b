// test_variables: the environment variables through which the test scripts tell the tests
// what they set up. The tests use only the servers named here, never the user's own
// DISPLAY or WAYLAND_DISPLAY, so that running them from a desktop leaves it alone.
#pragma once

#include <string>

// The private Xvfb server (scripts/test-servers.sh).
constexpr const char *X11_DISPLAY_VARIABLE = "TESSOLUME_X11_DISPLAY";
// A private Xvfb server without the GLX extension (scripts/test-servers.sh).
constexpr const char *NO_GLX_DISPLAY_VARIABLE = "TESSOLUME_NO_GLX_DISPLAY";
// The private weston (scripts/weston.sh): its Wayland socket and runtime folder, its
// XWayland server and the X server its own window is on (where input goes in).
constexpr const char *WAYLAND_SOCKET_VARIABLE = "TESSOLUME_WAYLAND_SOCKET";
constexpr const char *WAYLAND_RUNTIME_DIR_VARIABLE = "TESSOLUME_WAYLAND_RUNTIME_DIR";
constexpr const char *XWAYLAND_DISPLAY_VARIABLE = "TESSOLUME_XWAYLAND_DISPLAY";
constexpr const char *WESTON_X_DISPLAY_VARIABLE = "TESSOLUME_WESTON_X_DISPLAY";
// The big-endian half (scripts/big-endian-suite.sh): the big-endian Xvfb, the demo built
// for s390x and the root its libraries are in.
constexpr const char *BIG_ENDIAN_DISPLAY_VARIABLE = "TESSOLUME_BIG_ENDIAN_DISPLAY";
constexpr const char *S390X_DEMO_VARIABLE = "TESSOLUME_S390X_DEMO";
constexpr const char *S390X_SYSROOT_VARIABLE = "TESSOLUME_S390X_SYSROOT";
// Optional: a folder where the crate comparisons also keep both pictures, to be shown.
constexpr const char *SCREENSHOT_DIR_VARIABLE = "TESSOLUME_SCREENSHOT_DIR";
// Set by the build only: each demo test writes its name and labels to this file and skips.
constexpr const char *LIST_LABELS_VARIABLE = "TESSOLUME_LIST_LABELS";
// The scripts also mark every process of a run with TESSOLUME_TEST_RUN, to find leftovers;
// the tests do not read it.

// The value of the variable `name`, or "" where it is not set.
std::string variable(const char *name);
