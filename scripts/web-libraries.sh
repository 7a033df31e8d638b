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

# The version of the real SDL2's source package, libsdl2. Where the release's libsdl2-dev
# comes from sdl2-compat (SDL2's interface over SDL3, as in Debian testing) the page still
# wants SDL2 itself, which the release keeps as the source package libsdl2.
sdl2_source_version() {
    if apt-cache show --no-all-versions libsdl2-dev 2>/dev/null | grep -q '^Source: libsdl2\b'; then
        source_version_of libsdl2-dev
        return
    fi
    add_debian_source_packages libsdl2 >&2 || return 1
    newest_source_version libsdl2
}

# The newest version apt knows of source package $1.
newest_source_version() {
    apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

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
    sdl=$(sdl2_source_version)
    sdl_image=$(source_version_of libsdl2-image-dev)
    if [ -z "$sdl" ] || [ -z "$sdl_image" ]; then
        echo "apt knows no libsdl2-dev or libsdl2-image-dev: run 'apt-get update' first" >&2
        return 1
    fi
    cache=$(web_libraries_cache "$emscripten" "$sdl" "$sdl_image")
    # A mirror has been seen to list testing's sources without having their files: then
    # the page takes Debian 13's, through an apt configuration of this build's own.
    if [ ! -e "$cache/complete" ] && ! { source_package_fetchable libsdl2 "$sdl" &&
        source_package_fetchable libsdl2-image "$sdl_image"; }; then
        echo "The mirror lacks the files of SDL2 $sdl's or SDL2_image $sdl_image's source:" \
            "the web page takes Debian 13's" >&2
        use_release_sources trixie "${XDG_CACHE_HOME:-$HOME/.cache}/tessolume/apt-sources-trixie" ||
            return 1
        sdl=$(newest_source_version libsdl2)
        sdl_image=$(newest_source_version libsdl2-image)
        cache=$(web_libraries_cache "$emscripten" "$sdl" "$sdl_image")
    fi
    WEB_PREFIX="$cache/prefix"
    WEB_LIBRARIES_STAMP="$cache/complete"
    build_once "$cache" build_web_libraries "$cache" "$sdl" "$sdl_image"
}
