# windows-libraries: SDL2 and SDL2_image cross-built for 64-bit Windows with Debian's mingw-w64
# from Debian's own source packages, once, in a cache keyed by their versions; sourced, not
# run. SDL2_image decodes with its stb backend, which needs no libpng or zlib: its DLL
# imports SDL2.dll and Windows' own DLLs only. Beside the SDL2.dll shipped for Windows the
# cache keeps one built with tests/windows/sdl2-wgl-es-under-wine.patch, for running under
# wine only.

source "$(dirname "${BASH_SOURCE[0]}")/source-packages.sh"

WINDOWS_TOOLCHAIN=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/x86_64-w64-mingw32.cmake
WINE_SDL_PATCH=$(dirname "$WINDOWS_TOOLCHAIN")/../tests/windows/sdl2-wgl-es-under-wine.patch

# Configures the source tree $1 into the folder $2 for Windows with the CMake settings that
# follow, builds it and installs it into $WINDOWS_PREFIX. Its logs stay in $2.
build_for_windows() {
    local tree=$1 build=$2
    shift 2
    mkdir -p "$build"
    cmake -S "$tree" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX" \
        -DTESSOLUME_WINDOWS_PREFIX="$WINDOWS_PREFIX" "$@" >"$build/configure.log" 2>&1 ||
        { tail -n 30 "$build/configure.log" >&2; return 1; }
    { cmake --build "$build" -j"$(nproc)" && cmake --install "$build"; } \
        >"$build/build.log" 2>&1 || { tail -n 30 "$build/build.log" >&2; return 1; }
}

# Fills the cache folder $1 with SDL2 $2 and SDL2_image $3 for Windows in $1/prefix, and the
# SDL2.dll for wine in $1/wine/.
build_windows_libraries() {
    local cache=$1 sdl=$2 sdl_image=$3 sdl_tree
    echo "Building SDL2 $sdl and SDL2_image $sdl_image for Windows into $cache (once)" >&2
    local sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
    fetch_source_package libsdl2 "$sdl" "$cache/sdl2" || return 1
    sdl_tree=$SOURCE_TREE
    build_for_windows "$sdl_tree" "$cache/sdl2/build" "${sdl_options[@]}" || return 1
    fetch_source_package libsdl2-image "$sdl_image" "$cache/sdl2-image" || return 1
    build_for_windows "$SOURCE_TREE" "$cache/sdl2-image/build" -DBUILD_SHARED_LIBS=ON \
        -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
        -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF || return 1
    # The same SDL again with the patch, built only: its DLL is the one wine loads.
    patch -d "$sdl_tree" -p1 <"$WINE_SDL_PATCH" >"$cache/sdl2/patch.log" 2>&1 ||
        { cat "$cache/sdl2/patch.log" >&2; return 1; }
    local prefix=$WINDOWS_PREFIX
    WINDOWS_PREFIX="$cache/sdl2/wine-prefix"
    build_for_windows "$sdl_tree" "$cache/sdl2/wine-build" "${sdl_options[@]}" || return 1
    WINDOWS_PREFIX=$prefix
    mkdir -p "$cache/wine"
    cp "$cache/sdl2/wine-prefix/bin/SDL2.dll" "$cache/wine/"
    rm -rf "$cache/sdl2" "$cache/sdl2-image"
}

# Sets WINDOWS_PREFIX to the folder holding SDL2 and SDL2_image for Windows and WINE_SDL_DLL
# to the SDL2.dll for wine, building them first where the cache has none of these versions.
windows_libraries() {
    local compiler sdl sdl_image patch cache
    compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
    # The patch is part of what the cache holds.
    patch=$(sha256sum "$WINE_SDL_PATCH" | cut -c1-12)
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/tessolume/windows-mingw-$compiler"
    sdl_sources "$cache-sdl2-{}-sdl2-image-{}-wine-$patch" || return 1
    sdl=$SDL_SOURCE sdl_image=$SDL_IMAGE_SOURCE
    cache+="-sdl2-$sdl-sdl2-image-$sdl_image-wine-$patch"
    WINDOWS_PREFIX="$cache/prefix"
    WINE_SDL_DLL="$cache/wine/SDL2.dll"
    build_once "$cache" build_windows_libraries "$cache" "$sdl" "$sdl_image"
}
