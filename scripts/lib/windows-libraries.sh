# windows-libraries: SDL2 and SDL2_image cross-built for 64-bit Windows with Debian's mingw-w64
# from the pinned Debian source packages (source-packages.sh), once, in a cache keyed by
# their versions; sourced, not run. SDL2_image decodes with its stb backend, which needs no libpng or zlib: its DLL
# imports SDL2.dll and Windows' own DLLs only. Beside the SDL2.dll shipped for Windows the
# cache keeps one built with tests/windows/sdl2-wgl-es-under-wine.patch, for running under
# wine only.

source "$(dirname "${BASH_SOURCE[0]}")/source-packages.sh"

WINDOWS_TOOLCHAIN=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/x86_64-w64-mingw32.cmake
WINE_SDL_PATCH=$(dirname "$WINDOWS_TOOLCHAIN")/../tests/windows/sdl2-wgl-es-under-wine.patch

# Configures the source tree $1 into the folder $2 for Windows with the CMake settings that
# follow, builds it and installs it into the prefix $3. Its logs stay in $2.
build_for_windows() {
    local tree=$1 build=$2 prefix=$3
    shift 3
    mkdir -p "$build"
    cmake -S "$tree" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DTESSOLUME_WINDOWS_PREFIX="$prefix" "$@" >"$build/configure.log" 2>&1 ||
        { tail -n 30 "$build/configure.log" >&2; return 1; }
    { cmake --build "$build" -j"$(nproc)" && cmake --install "$build"; } \
        >"$build/build.log" 2>&1 || { tail -n 30 "$build/build.log" >&2; return 1; }
}

# Fills the folder $1 with SDL2 and SDL2_image for Windows in $1/prefix, and the SDL2.dll for
# wine in $1/wine/. Their pkg-config files find the prefix from where they are, so that the
# folder can be moved.
build_windows_libraries() {
    local cache=$1 sdl_tree prefix=$1/prefix
    echo "Building SDL2 $SDL2_SOURCE_VERSION and SDL2_image $SDL2_IMAGE_SOURCE_VERSION for" \
        "Windows (once)" >&2
    local sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
    fetch_pinned_source libsdl2 "$SDL2_SOURCE_VERSION" "$cache/sdl2" || return 1
    sdl_tree=$SOURCE_TREE
    build_for_windows "$sdl_tree" "$cache/sdl2/build" "$prefix" "${sdl_options[@]}" || return 1
    fetch_pinned_source libsdl2-image "$SDL2_IMAGE_SOURCE_VERSION" "$cache/sdl2-image" || return 1
    build_for_windows "$SOURCE_TREE" "$cache/sdl2-image/build" "$prefix" -DBUILD_SHARED_LIBS=ON \
        -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
        -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF || return 1
    sed -i 's|^prefix=.*|prefix=${pcfiledir}/../..|' "$prefix"/lib/pkgconfig/*.pc || return 1
    # The same SDL again with the patch, built only: its DLL is the one wine loads.
    patch -d "$sdl_tree" -p1 <"$WINE_SDL_PATCH" >"$cache/sdl2/patch.log" 2>&1 ||
        { cat "$cache/sdl2/patch.log" >&2; return 1; }
    build_for_windows "$sdl_tree" "$cache/sdl2/wine-build" "$cache/sdl2/wine-prefix" \
        "${sdl_options[@]}" || return 1
    mkdir -p "$cache/wine"
    cp "$cache/sdl2/wine-prefix/bin/SDL2.dll" "$cache/wine/"
    rm -rf "$cache/sdl2" "$cache/sdl2-image"
}

# Sets WINDOWS_PREFIX to the folder holding SDL2 and SDL2_image for Windows and WINE_SDL_DLL
# to the SDL2.dll for wine, building them first where the cache has none of these versions.
windows_libraries() {
    local compiler patch cache
    compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
    # The patch is part of what the cache holds.
    patch=$(sha256sum "$WINE_SDL_PATCH" | cut -c1-12)
    cache="$(cache_root)/windows-mingw-$compiler-sdl2-$SDL2_SOURCE_VERSION"
    cache+="-sdl2-image-$SDL2_IMAGE_SOURCE_VERSION-wine-$patch"
    WINDOWS_PREFIX="$cache/prefix"
    WINE_SDL_DLL="$cache/wine/SDL2.dll"
    cache_folder_once "$cache" "SDL2 and SDL2_image for Windows" build_windows_libraries
}
