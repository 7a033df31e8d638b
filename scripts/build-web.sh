#!/usr/bin/env bash
# build-web: builds the demo as a WebGL 2 page with Debian's emscripten: index.html, the
# program (tessolume.js and tessolume.wasm) and the three files of FOLDER (data/ by
# default) packed beside it (data.js and data.data), in PAGE (build-web/page/ by default).
# Usage: scripts/build-web.sh [FOLDER [PAGE]]
# SDL2 and SDL2_image for WebAssembly are built from Debian's source packages once and
# cached (see web-libraries.sh); the program is built again only when its sources change,
# so that a page of other files (a test's) takes a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath "${1:-$root/data}")
page=$(realpath -m "${2:-$root/build-web/page}")
source "$root/scripts/packages.sh"
source "$root/scripts/web-libraries.sh"

"$root/scripts/install-packages.sh" "${WEB_BUILD_PACKAGES[@]}"
build="$root/build-web"
mkdir -p "$build"
# One build at a time: tests make their pages side by side.
exec 9>"$build/lock"
flock 9

web_libraries
ln -sfn "$WEB_PREFIX" "$build/libraries"

# WebGL 2 and nothing less, which the shaders need; ASYNCIFY lets the program's blocking
# loop (SDL_WaitEvent, SDL_Delay) give the browser its turns; EXIT_RUNTIME makes the exit
# status seen; FORCE_FILESYSTEM takes the files packed apart.
program="$build/program"
sources=("$root"/src/*.cpp "$root"/src/*.h "$root/web/index.html"
    "$root/scripts/build-web.sh" "$WEB_LIBRARIES_STAMP")
if [ ! -e "$program/tessolume.js" ] ||
    [ -n "$(find "${sources[@]}" -maxdepth 0 -newer "$program/tessolume.js")" ]; then
    echo "Building the web page's program in $program" >&2
    rm -rf "$program"
    mkdir -p "$program"
    em++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$WEB_PREFIX/include/SDL2" \
        "$root"/src/*.cpp -L"$WEB_PREFIX/lib" -lSDL2_image -lSDL2 \
        -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sASYNCIFY -sEXIT_RUNTIME=1 \
        -sFORCE_FILESYSTEM=1 -o "$program/tessolume.js" >"$build/program.log" 2>&1 ||
        { cat "$build/program.log" >&2; rm -rf "$program"; exit 1; }
    cp "$root/web/index.html" "$program/"
fi

mkdir -p "$page"
cp "$program"/* "$page/"
# The files land in the program's working folder, /, as the desktop's sit beside it.
/usr/bin/python3 /usr/share/emscripten/tools/file_packager.py "$page/data.data" \
    --preload "$folder@/" --js-output="$page/data.js" >"$build/data.log" 2>&1 ||
    { cat "$build/data.log" >&2; exit 1; }
echo "$page"
