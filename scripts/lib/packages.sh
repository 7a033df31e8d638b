# packages: the Debian packages each script needs; sourced, not run.

# Building and running the demo.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libgles-dev libegl-dev
    libx11-dev libgl1-mesa-dri)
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
# SDL3 and sdl2-compat, built from Debian 13's sources for the suite's Sdl2Compat platforms:
# the headers of the X11, Wayland and EGL libraries SDL3 loads.
SDL3_BUILD_PACKAGES=(cmake make g++ dpkg-dev libx11-dev libxext-dev libxrandr-dev libxcursor-dev
    libxi-dev libxfixes-dev libxss-dev libxkbcommon-dev libwayland-dev wayland-protocols
    libdecor-0-dev libegl-dev libgles-dev libdrm-dev libgbm-dev)
# Debian's numbered releases name their VERSION_ID; testing and unstable name none. The
# choices below go by it, not by apt's lists, which a fresh machine has not read yet.
DEBIAN_RELEASE_ID=$(. /etc/os-release && echo "${VERSION_ID:-}")
# qemu's user-mode emulators, which run the PowerPC build: qemu-user-static in a numbered
# release, qemu-user in testing, where qemu-user-static is only a name qemu-user provides
# (and qemu-user holds /usr/bin/qemu-ppc).
if [ -n "$DEBIAN_RELEASE_ID" ]; then
    QEMU_USER_PACKAGE=qemu-user-static
else
    QEMU_USER_PACKAGE=qemu-user
fi
# The Windows build: Debian's mingw-w64 and what builds SDL2 and SDL2_image for it from
# their source packages (Khronos's GLES headers come from libgles-dev), python3 for its icon;
# wine runs it.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix cmake make dpkg-dev patch pkg-config
    libgles-dev python3)
# scripts/package.sh: debhelper builds the Debian package from debian/ (its build
# dependencies are those of the program, and build-essential, which dpkg-buildpackage asks
# for and a fresh root lacks), the Windows and web builds their own.
PACKAGE_PACKAGES=("${BUILD_PACKAGES[@]}" libwayland-dev debhelper dpkg-dev build-essential)
# Where the release has them: Debian testing has been seen without wine, and there the
# Windows cases skip, saying so.
if [ -n "$DEBIAN_RELEASE_ID" ]; then
    WINE_PACKAGES=(wine wine64)
else
    WINE_PACKAGES=()
fi
# The test suite: the above plus the second browser the page is tested in, GoogleTest,
# lavapipe (the Vulkan driver zink draws through), lintian and icoutils (wrestool), which
# check what scripts/package.sh writes, and the PowerPC cross toolchain and emulator.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" "${WAYLAND_PACKAGES[@]}"
    "${WEB_BUILD_PACKAGES[@]}" "${WEB_BROWSER_PACKAGES[@]}" "${SDL3_BUILD_PACKAGES[@]}"
    "${WINDOWS_BUILD_PACKAGES[@]}" "${WINE_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" firefox-esr
    libgtest-dev valgrind lintian icoutils
    mesa-vulkan-drivers
    clang-tidy cppcheck
    g++-powerpc-linux-gnu "$QEMU_USER_PACKAGE")
# The foreign CPUs' half of the suite, in its own multiarch Debian root: the host's tools
# to build and drive the demo, the cross compilers and emulators, and the libraries of each
# CPU the demo and its tests are built against. The s390x X server comes separately (see
# foreign-cpus-suite.sh).
FOREIGN_CPU_PACKAGES=("${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" libgtest-dev
    qemu-user-static
    g++-s390x-linux-gnu
    libsdl2-dev:s390x libsdl2-image-dev:s390x libgles-dev:s390x libegl-dev:s390x
    libgl1-mesa-dri:s390x
    g++-aarch64-linux-gnu
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libgles-dev:arm64 libegl-dev:arm64
    libgl1-mesa-dri:arm64 libgtest-dev:arm64 libx11-dev:arm64)
