# web-libraries: SDL2 and SDL2_image built for WebAssembly with Debian's emscripten from
# Debian's own source packages, once, in a cache keyed by the three versions; sourced, not
# run. Debian's emscripten has no SDL2 of its own offline (its SDL2 port is a download).

# emscripten's JavaScript tools load Debian's node modules (acorn and others), which a node
# from elsewhere first on PATH does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The version apt would install of package $1, without a rebuild's +bN: its source's.
source_version_of() {
    apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | sed -E 's/\+b[0-9]+$//'
}

# Adds a deb-src copy of each of the host's Debian sources, where there is none, so that
# apt-get source finds SDL's source packages.
add_debian_source_packages() {
    apt-cache showsrc libsdl2-dev 2>/dev/null | grep -q '^Package: ' && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt has no Debian source packages: as root, add a deb-src copy of its" \
            "sources and run 'apt-get update', then run this again." >&2
        return 1
    fi
    local list=/etc/apt/sources.list.d/tessolume-deb-src
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
        list+=.sources
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
    else
        list+=.list
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$list"
    fi
    echo "Added $list, the deb-src copy of apt's Debian sources, for SDL's" \
        "source packages" >&2
    apt-get -o DPkg::Lock::Timeout=900 update -q >/dev/null
}

# Builds the source package of the binary package $1 (at source version $2) in the folder
# $3 with emcmake and the CMake settings that follow, and installs it into $WEB_PREFIX. Its
# logs stay in $3.
build_source_package() {
    local package=$1 version=$2 work=$3 tree
    shift 3
    mkdir -p "$work"
    (cd "$work" && apt-get source -q "$package=$version" >source.log 2>&1) ||
        { cat "$work/source.log" >&2; return 1; }
    tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    emcmake cmake -S "$tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$WEB_PREFIX" -DCMAKE_PREFIX_PATH="$WEB_PREFIX" \
        -DCMAKE_FIND_ROOT_PATH="$WEB_PREFIX" "$@" >"$work/configure.log" 2>&1 ||
        { tail -n 30 "$work/configure.log" >&2; return 1; }
    { cmake --build "$work/build" -j"$(nproc)" && cmake --install "$work/build"; } \
        >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; return 1; }
}

# Sets WEB_PREFIX to the folder holding SDL2 and SDL2_image for WebAssembly, building them
# first where the cache has none of these versions, and WEB_LIBRARIES_STAMP to a file made
# once they were complete. A build that did not finish leaves no
# mark, and is made again from the start.
web_libraries() {
    local emscripten sdl sdl_image cache
    emscripten=$(dpkg-query -W -f='${Version}' emscripten)
    sdl=$(source_version_of libsdl2-dev)
    sdl_image=$(source_version_of libsdl2-image-dev)
    if [ -z "$sdl" ] || [ -z "$sdl_image" ]; then
        echo "apt knows no libsdl2-dev or libsdl2-image-dev: run 'apt-get update' first" >&2
        return 1
    fi
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/tessolume/web-emscripten-$emscripten-sdl2-$sdl-sdl2-image-$sdl_image"
    WEB_PREFIX="$cache/prefix"
    WEB_LIBRARIES_STAMP="$cache/complete"
    [ -e "$WEB_LIBRARIES_STAMP" ] && return 0
    add_debian_source_packages || return 1
    rm -rf "$cache"
    mkdir -p "$cache"
    echo "Building SDL2 $sdl and SDL2_image $sdl_image for WebAssembly into $cache" \
        "(once; SDL's configure links a program per check and takes minutes)" >&2
    build_source_package libsdl2-dev "$sdl" "$cache/sdl2" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF || return 1
    build_source_package libsdl2-image-dev "$sdl_image" "$cache/sdl2-image" \
        -DBUILD_SHARED_LIBS=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF || return 1
    rm -rf "$cache/sdl2" "$cache/sdl2-image"
    touch "$WEB_LIBRARIES_STAMP"
}
