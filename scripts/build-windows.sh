#!/usr/bin/env bash
# build-windows: cross-builds the demo for 64-bit Windows with Debian's mingw-w64 into
# build-windows/, and the zip users get, build-windows/tessolume-<version>-windows-x64.zip:
# one folder of tessolume.exe, SDL2.dll and SDL2_image.dll beside it, the three data files,
# the licence and a README. build-windows/wine/ holds the zip's files with the SDL2.dll that
# wine needs (tests/windows/sdl2-wgl-es-under-wine.patch) in place of SDL's, which the tests
# run under wine64.
# Usage: scripts/build-windows.sh
# SDL2 and SDL2_image for Windows are built from Debian's source packages once and cached
# (see scripts/lib/windows-libraries.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
take_no_arguments "$@"
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/windows-libraries.sh"
source "$root/scripts/lib/dist.sh"

"$root/scripts/lib/install-packages.sh" "${WINDOWS_BUILD_PACKAGES[@]}"
build="$root/build-windows"
mkdir -p "$build"
# One build at a time: tests and a user's run may start it side by side.
exec 9>"$build/lock"
flock 9

windows_libraries
ln -sfn "$WINDOWS_PREFIX" "$build/libraries"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
    -DTESSOLUME_WINDOWS_PREFIX="$WINDOWS_PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DTESSOLUME_WERROR=ON -DTESSOLUME_TESTS=OFF -DTESSOLUME_BENCHMARKS=OFF \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target tessolume -j"$(nproc)" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log" >&2; exit 1; }
# The linker's own warnings, which -Werror does not reach, fail the build too.
if grep -i warning "$build/build.log" >&2; then
    exit 1
fi
cp "$WINDOWS_PREFIX/bin/SDL2.dll" "$WINDOWS_PREFIX/bin/SDL2_image.dll" "$build/"

# The zip holds what CMake installs, and nothing else of the build.
rm -rf "${build:?}/$DIST_WINDOWS_NAME" "$build/$DIST_WINDOWS_NAME.zip"
cmake --install "$build" --prefix "$build/$DIST_WINDOWS_NAME" >"$build/install.log" 2>&1 ||
    { cat "$build/install.log" >&2; exit 1; }
(cd "$build" && cmake -E tar cf "$DIST_WINDOWS_NAME.zip" --format=zip "$DIST_WINDOWS_NAME")

# The tests run the zip's own files, with only the SDL2.dll swapped.
wine_copy="$build/wine"
rm -rf "$wine_copy" "$build/wine-unzipped"
mkdir -p "$build/wine-unzipped"
(cd "$build/wine-unzipped" && cmake -E tar xf "../$DIST_WINDOWS_NAME.zip")
mv "$build/wine-unzipped/$DIST_WINDOWS_NAME" "$wine_copy"
rmdir "$build/wine-unzipped"
cp "$WINE_SDL_DLL" "$wine_copy/SDL2.dll"
echo "$build"
