# packages: the Debian packages each script needs; sourced, not run.

# Building and running the demo.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libgles-dev libegl-dev libx11-dev
    libgl1-mesa-dri)
# Running it without a display: a private X server, input events and a screenshot.
HEADLESS_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick xfonts-base)
# On a Wayland desktop: libdecor's plugin, which draws a native window's title bar and
# close button.
DECORATION_PACKAGES=(libdecor-0-plugin-1-cairo)
# A private Wayland compositor nested in Xvfb, with XWayland, the decorations, and
# wayland-info for a round trip to it.
WAYLAND_PACKAGES=(weston xwayland "${DECORATION_PACKAGES[@]}" wayland-utils)
# The web page: Debian's emscripten, and what builds SDL2 and SDL2_image for it from their
# source packages; the browser that runs and tests it.
WEB_BUILD_PACKAGES=(emscripten cmake make dpkg-dev python3)
WEB_BROWSER_PACKAGES=(chromium)
# The test suite: the above plus GoogleTest and the PowerPC cross toolchain and emulator.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" "${WAYLAND_PACKAGES[@]}"
    "${WEB_BUILD_PACKAGES[@]}" "${WEB_BROWSER_PACKAGES[@]}" libgtest-dev valgrind
    clang-tidy cppcheck
    g++-powerpc-linux-gnu qemu-user-static)
# The big-endian half of the suite, in its own multiarch Debian root: the host's tools to
# build and drive the demo, the s390x cross compiler and emulator, and the s390x
# libraries the demo runs on. Its X server comes separately (see big-endian-suite.sh).
BIG_ENDIAN_PACKAGES=("${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" libgtest-dev
    g++-s390x-linux-gnu qemu-user-static
    libsdl2-dev:s390x libsdl2-image-dev:s390x libgles-dev:s390x libegl-dev:s390x
    libgl1-mesa-dri:s390x)
