# web-libraries: SDL2 and SDL2_image built for WebAssembly with Debian's emscripten from
# the pinned Debian source packages (source-packages.sh), once, in a cache keyed by the three
# versions; sourced, not run. Debian's emscripten has no SDL2 of its own offline (its SDL2
# port is a download).

source "$(dirname "${BASH_SOURCE[0]}")/source-packages.sh"

# emscripten's JavaScript tools load Debian's node modules (acorn and others), which a node
# from elsewhere first on PATH does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Builds the pinned source package of the binary package $1 (at source version $2) in the
# folder $3 with emcmake and the CMake settings that follow, and installs it into the prefix
# $4. Its logs stay in $3.
build_source_package() {
    local package=$1 version=$2 work=$3 prefix=$4
    shift 4
    fetch_pinned_source "$package" "$version" "$work" || return 1
    emcmake cmake -S "$SOURCE_TREE" -B "$work/build" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"$work/configure.log" 2>&1 ||
        { tail -n 30 "$work/configure.log" >&2; return 1; }
    { cmake --build "$work/build" -j"$(nproc)" && cmake --install "$work/build"; } \
        >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; return 1; }
}

# The page uses SDL's video and events alone: its other subsystems, and the dozens of blitters
# specialised for speed (SDL_LEAN_AND_MEAN keeps the general one), would be a third of what
# the page downloads. Nor does it use the video drivers that show nothing (offscreen and
# dummy: the program offers only those with a screen), or SDL's assertions: a release build
# checks a few, and where one failed would ask the page's user in a prompt whether to go on.
# SDL2 and SDL2_image are built for size (MinSizeRel, -Os), as the page is, and with Debian
# 12's emscripten as LLVM bitcode (-flto), so that the page's link optimises them with the
# program and drops what it never reaches: 8 KB less of the wasm to fetch, gzip'd. (With
# testing's, 6.0.5, SDL's configure finds not even <stdint.h> under -flto.) The cache
# folder's name says so.
WEB_SDL_OPTIONS=(-DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_RENDER=OFF
    -DSDL_OFFSCREEN=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_ASSERTIONS=disabled)
WEB_SDL_C_FLAGS=-DSDL_LEAN_AND_MEAN=1
WEB_SDL_FLAVOUR=video-lean-screen-minsize

# The flag that builds the libraries as bitcode for emscripten $1, where that works.
web_lto_flags() {
    case $1 in
    3.1.6~*) echo -flto ;;
    esac
}

# The browser decodes PNG, JPEG, WebP and SVG for the page (src/platform/web.cpp): SDL_image
# keeps the formats a browser has no decoder for, and BMP with its icons and cursors, whose
# every kind it reads as the desktop's does. GIF, XCF and XPM the loader declines before any
# decoder (src/image/decode.cpp). Those decoders and stb_image would be half the program.
WEB_SDL_IMAGE_OPTIONS=(-DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=OFF -DSDL2IMAGE_JPG=OFF
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_XCF=OFF
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_JXL=OFF)
WEB_SDL_IMAGE_FLAVOUR=browser-decodes

# SDL 2.32 names the JavaScript functions it calls with EM_JS_DEPS, for the emscriptens that
# leave out those not named. Debian 12's (3.1.6) has no such macro and keeps them all: there
# a header of the folder $1 defines it away. Prints the C flag that takes the header, if any.
emscripten_compat_flags() {
    grep -rqs EM_JS_DEPS /usr/share/emscripten/system/include/emscripten/ && return 0
    printf '#define EM_JS_DEPS(tag, deps)\n' >"$1/em-js-deps.h"
    echo "-include $1/em-js-deps.h"
}

# The cache folder of the web libraries of emscripten $1.
web_libraries_cache() {
    local name="web-emscripten-$1-sdl2-$SDL2_SOURCE_VERSION-$WEB_SDL_FLAVOUR"
    [ -z "$(web_lto_flags "$1")" ] || name+=-lto
    echo "$(cache_root)/$name-sdl2-image-$SDL2_IMAGE_SOURCE_VERSION-$WEB_SDL_IMAGE_FLAVOUR"
}

# Fills the folder $1 with SDL2 and SDL2_image for WebAssembly, in $1/prefix; CMake's
# packages of them find their files from where they are, so that the folder can be moved.
build_web_libraries() {
    local cache=$1
    echo "Building SDL2 $SDL2_SOURCE_VERSION and SDL2_image $SDL2_IMAGE_SOURCE_VERSION for" \
        "WebAssembly (once; SDL's configure links a program per check and takes minutes)" >&2
    local compat
    compat=$(emscripten_compat_flags "$cache")
    build_source_package libsdl2 "$SDL2_SOURCE_VERSION" "$cache/sdl2" "$cache/prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF "${WEB_SDL_OPTIONS[@]}" \
        -DCMAKE_C_FLAGS="$WEB_SDL_C_FLAGS $WEB_LTO_FLAGS${compat:+ $compat}" || return 1
    build_source_package libsdl2-image "$SDL2_IMAGE_SOURCE_VERSION" "$cache/sdl2-image" \
        "$cache/prefix" -DCMAKE_C_FLAGS="$WEB_LTO_FLAGS" -DBUILD_SHARED_LIBS=OFF \
        "${WEB_SDL_IMAGE_OPTIONS[@]}" \
        -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF || return 1
    rm -rf "$cache/sdl2" "$cache/sdl2-image" "$cache/em-js-deps.h"
}

# Sets WEB_PREFIX to the folder holding SDL2 and SDL2_image for WebAssembly, building them
# first where the cache has none of these versions.
web_libraries() {
    local emscripten cache
    emscripten=$(dpkg-query -W -f='${Version}' emscripten)
    WEB_LTO_FLAGS=$(web_lto_flags "$emscripten")
    cache=$(web_libraries_cache "$emscripten")
    WEB_PREFIX="$cache/prefix"
    cache_folder_once "$cache" "SDL2 and SDL2_image for WebAssembly" build_web_libraries
}
