#!/usr/bin/env bash
# build-web: builds the demo as a WebGL 2 page with Debian's emscripten: index.html, the
# program (tessolume.js and tessolume.wasm) and the files of FOLDER (data/ by default)
# beside it, in PAGE (build-web/page/ by default).
# Usage: scripts/build-web.sh [FOLDER [PAGE]]
# SDL2 and SDL2_image for WebAssembly are built from Debian's source packages once and
# cached (see scripts/lib/web-libraries.sh); the program is built again only when its
# sources change, so that a page of other files (a test's) takes a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
[ $# -le 2 ] || refuse_arguments "takes a FOLDER and a PAGE at most, not '$*'"
[[ ${1:-} != -* && ${2:-} != -* ]] || refuse_arguments "no option '$*'"
folder=$(realpath "${1:-$root/data}")
page=$(realpath -m "${2:-$root/build-web/page}")
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/web-libraries.sh"
source "$root/scripts/lib/closure-compiler.sh"

"$root/scripts/lib/install-packages.sh" "${WEB_BUILD_PACKAGES[@]}"
build="$root/build-web"
mkdir -p "$build"
# One build at a time: tests make their pages side by side.
exec 9>"$build/lock"
flock 9

web_libraries
closure_compiler
ln -sfn "$WEB_PREFIX" "$build/libraries"

# The program is built by the root CMakeLists.txt with emscripten's toolchain, configured
# anew for other libraries or another Closure Compiler, and built again only where its
# sources have changed.
program="$build/program"
configured="$WEB_PREFIX ${EM_CLOSURE_COMPILER:-no Closure}"
if [ "$(cat "$program/libraries" 2>/dev/null)" != "$configured" ]; then
    echo "Configuring the web page's program in $program" >&2
    rm -rf "$program"
    emcmake cmake -S "$root" -B "$program" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DCMAKE_PREFIX_PATH="$WEB_PREFIX" -DCMAKE_FIND_ROOT_PATH="$WEB_PREFIX" \
        -DTESSOLUME_WERROR=ON -DTESSOLUME_TESTS=OFF -DTESSOLUME_BENCHMARKS=OFF \
        >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log" >&2; rm -rf "$program"; exit 1; }
    echo "$configured" >"$program/libraries"
fi
cmake --build "$program" -j"$(nproc)" >"$build/program.log" 2>&1 ||
    { cat "$build/program.log" >&2; exit 1; }

# A page built before is built anew, so that no file it had stays (another picture's).
if [ -f "$page/tessolume.wasm" ] && [ -f "$page/index.html" ]; then
    rm -rf "$page"
fi
mkdir -p "$page"
cp "$root/web/index.html" "$program/tessolume.js" "$program/tessolume.wasm" "$page/"
# The program fetches its files by name from the page's folder, as the desktop's opens them
# in its working folder.
cp -R "$folder/." "$page/"
echo "$page"
