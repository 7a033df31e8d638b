# web-libraries: SDL2 and SDL2_image built for WebAssembly with Debian's emscripten from
# Debian's own source packages, once, in a cache keyed by the three versions; sourced, not
# run. Debian's emscripten has no SDL2 of its own offline (its SDL2 port is a download).

source "$(dirname "${BASH_SOURCE[0]}")/source-packages.sh"

# emscripten's JavaScript tools load Debian's node modules (acorn and others), which a node
# from elsewhere first on PATH does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Builds the source package of the binary package $1 (at source version $2) in the folder
# $3 with emcmake and the CMake settings that follow, and installs it into $WEB_PREFIX. Its
# logs stay in $3.
build_source_package() {
    local package=$1 version=$2 work=$3
    shift 3
    fetch_source_package "$package" "$version" "$work" || return 1
    emcmake cmake -S "$SOURCE_TREE" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$WEB_PREFIX" -DCMAKE_PREFIX_PATH="$WEB_PREFIX" \
        -DCMAKE_FIND_ROOT_PATH="$WEB_PREFIX" "$@" >"$work/configure.log" 2>&1 ||
        { tail -n 30 "$work/configure.log" >&2; return 1; }
    { cmake --build "$work/build" -j"$(nproc)" && cmake --install "$work/build"; } \
        >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; return 1; }
}

# The page uses SDL's video and events alone: its other subsystems, and the dozens of blitters
# specialised for speed (SDL_LEAN_AND_MEAN keeps the general one), would be a third of what
# the page downloads. The cache folder's name says so.
WEB_SDL_OPTIONS=(-DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_RENDER=OFF
    -DCMAKE_C_FLAGS=-DSDL_LEAN_AND_MEAN=1)
WEB_SDL_FLAVOUR=video-lean

# The cache folder of the web libraries of emscripten $1, SDL2 $2 and SDL2_image $3.
web_libraries_cache() {
    local name="web-emscripten-$1-sdl2-$2-$WEB_SDL_FLAVOUR-sdl2-image-$3"
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/tessolume/$name"
}

# Fills the cache folder $1 with SDL2 $2 and SDL2_image $3 for WebAssembly.
build_web_libraries() {
    local cache=$1 sdl=$2 sdl_image=$3
    echo "Building SDL2 $sdl and SDL2_image $sdl_image for WebAssembly into $cache" \
        "(once; SDL's configure links a program per check and takes minutes)" >&2
    build_source_package libsdl2 "$sdl" "$cache/sdl2" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF "${WEB_SDL_OPTIONS[@]}" || return 1
    build_source_package libsdl2-image "$sdl_image" "$cache/sdl2-image" \
        -DBUILD_SHARED_LIBS=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF || return 1
    rm -rf "$cache/sdl2" "$cache/sdl2-image"
}

# Sets WEB_PREFIX to the folder holding SDL2 and SDL2_image for WebAssembly, building them
# first where the cache has none of these versions, and WEB_LIBRARIES_STAMP to a file made
# once they were complete.
web_libraries() {
    local emscripten sdl sdl_image cache
    emscripten=$(dpkg-query -W -f='${Version}' emscripten)
    sdl_sources "$(web_libraries_cache "$emscripten" '{}' '{}')" || return 1
    sdl=$SDL_SOURCE sdl_image=$SDL_IMAGE_SOURCE
    cache=$(web_libraries_cache "$emscripten" "$sdl" "$sdl_image")
    WEB_PREFIX="$cache/prefix"
    WEB_LIBRARIES_STAMP="$cache/complete"
    build_once "$cache" build_web_libraries "$cache" "$sdl" "$sdl_image"
}
