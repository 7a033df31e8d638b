# sdl2-compat: SDL3 and sdl2-compat (SDL2's interface over SDL3) built once from the pinned
# Debian source packages (source-packages.sh) into a cache keyed by their versions; sourced, not run. The suite's
# Sdl2Compat platform runs the demo, built against SDL2, on them: SDL2 programs run that way
# on Debian testing and other current distributions.

source "$(dirname "${BASH_SOURCE[0]}")/source-packages.sh"

# Builds and installs source package $1 at version $2 into the prefix $4, with the CMake
# settings that follow; its logs stay in $3.
build_sdl_source_package() {
    local package=$1 version=$2 work=$3 prefix=$4
    shift 4
    fetch_pinned_source "$package" "$version" "$work" || return 1
    cmake -S "$SOURCE_TREE" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$work/configure.log" 2>&1 ||
        { tail -n 30 "$work/configure.log" >&2; return 1; }
    { cmake --build "$work/build" -j"$(nproc)" && cmake --install "$work/build"; } \
        >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; return 1; }
}

# Fills the folder $1 with SDL3 and sdl2-compat, in $1/prefix.
build_sdl2_compat() {
    local cache=$1
    echo "Building SDL3 $SDL3_SOURCE_VERSION and sdl2-compat $SDL2_COMPAT_SOURCE_VERSION" \
        "(once)" >&2
    build_sdl_source_package libsdl3 "$SDL3_SOURCE_VERSION" "$cache/sdl3" "$cache/prefix" \
        -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_STATIC=OFF || return 1
    build_sdl_source_package sdl2-compat "$SDL2_COMPAT_SOURCE_VERSION" "$cache/sdl2-compat" \
        "$cache/prefix" -DSDL2COMPAT_TESTS=OFF -DSDL2COMPAT_STATIC=OFF || return 1
    rm -rf "$cache/sdl3" "$cache/sdl2-compat"
}

# Points the suite's Sdl2Compat platforms at SDL3 and sdl2-compat, building them first where
# the cache has none (TESSOLUME_SDL2_COMPAT_LIBRARY_PATH, see tests/harness/test_variables.h).
export_sdl2_compat() {
    sdl2_compat || return 1
    export TESSOLUME_SDL2_COMPAT_LIBRARY_PATH=$SDL2_COMPAT_PREFIX/lib
}

# Sets SDL2_COMPAT_PREFIX to the folder whose lib/ holds sdl2-compat's libSDL2-2.0.so.0 and
# the libSDL3.so.0 it loads, building them first where the cache has none of these versions.
sdl2_compat() {
    local cache
    cache="$(cache_root)/sdl3-$SDL3_SOURCE_VERSION-sdl2-compat-$SDL2_COMPAT_SOURCE_VERSION"
    SDL2_COMPAT_PREFIX="$cache/prefix"
    cache_folder_once "$cache" "SDL3 and sdl2-compat" build_sdl2_compat
}
