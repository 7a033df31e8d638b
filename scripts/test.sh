#!/usr/bin/env bash
# test: installs what the tests need, builds everything warning-free and runs the whole
# suite through ctest on a private X server and a private Wayland compositor. Once the
# packages are in, every step runs even when an earlier one fails; the end sums them up in
# one line and the exit status says whether all passed. The cases on the foreign CPUs are
# scripts/test-foreign-cpus.sh's.
# Usage: scripts/test.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
take_no_arguments "$@"
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/weston.sh"
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/test-servers.sh"
source "$root/scripts/lib/sdl2-compat.sh"

"$root/scripts/lib/install-packages.sh" "${TEST_PACKAGES[@]}" || exit 1
source "$root/scripts/lib/suite.sh"

# The plain build, and the same program and tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
build="$root/build-test"
asan_build="$root/build-asan"
echo "== Building $build and $asan_build"
check "plain build" configure_and_build "$root" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_POWERPC_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
check "sanitizer build" configure_and_build "$root" "$asan_build" -DCMAKE_BUILD_TYPE=Debug \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_SANITIZE=ON -DTESSOLUME_POWERPC_TESTS=OFF
check_build_logs "$build/build.log" "$asan_build/build.log"

if step_passed "plain build"; then
    echo "== Static checks"
    check "clang-tidy" "$root/scripts/lib/static-checks.sh" clang-tidy "$build"
    check "cppcheck" "$root/scripts/lib/static-checks.sh" cppcheck "$build"
fi

# The web page, which the suite's web cases open in Chromium and Firefox; SDL2 and SDL2_image
# for it are built once and cached (see scripts/lib/web-libraries.sh).
echo "== Building the web page"
check "web build" "$root/scripts/build-web.sh"

# SDL3 and sdl2-compat for the Sdl2Compat platforms, built once and cached.
echo "== Building SDL3 and sdl2-compat"
check "sdl2-compat build" export_sdl2_compat

# The demo for Windows, which the suite's Windows cases run under wine; SDL2 and SDL2_image
# for it are built once and cached (see scripts/lib/windows-libraries.sh).
echo "== Building for Windows"
check "Windows build" "$root/scripts/build-windows.sh"

# What users install, in dist/: the Package cases check it, the Windows cases run the zip's
# files, a web case serves the page's archive and a desktop one the .deb's launcher.
echo "== Packaging"
check "packages" "$root/scripts/package.sh"

trap stop_test_servers EXIT
check "private servers" start_test_servers
echo "Testing on the private X servers ${TESSOLUME_X11_DISPLAY:-(none)} and" \
    "${TESSOLUME_NO_GLX_DISPLAY:-(none)} (without GLX) and the private weston" \
    "${TESSOLUME_WAYLAND_SOCKET:-(none)} (XWayland ${TESSOLUME_XWAYLAND_DISPLAY:-(none)})"
# The cases of the platforms set up here must run; those scripts/test-foreign-cpus.sh sets
# up are its own.
export TESSOLUME_SUITE_SET_UP=main
step_passed "plain build" && run_suite "plain build's suite" "$build" -LE foreign-cpus
# The Windows cases run a program built apart, which the sanitizers do not reach: they run
# in the plain build's suite.
step_passed "sanitizer build" &&
    run_suite "sanitizer build's suite" "$asan_build" -LE '^(foreign-cpus|Windows)$'
stop_test_servers

check_for_leftovers
summarise
