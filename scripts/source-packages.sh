# source-packages: Debian source packages fetched with apt-get source and built once into
# a cache folder; sourced, not run. The web libraries, the fuzzer's SDL2_image and any other
# library built from Debian's own sources go through here.

# The version apt would install of package $1, without a rebuild's +bN: its source's.
source_version_of() {
    apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | sed -E 's/\+b[0-9]+$//'
}

# Makes sure apt can fetch the source of binary package $1: where it knows no source for it,
# it adds a deb-src copy of each of the host's Debian sources (as root; anyone else is told
# how). False, with the reason, where it still cannot.
add_debian_source_packages() {
    apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package: ' && return 0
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
    echo "Added $list, the deb-src copy of apt's Debian sources" >&2
    apt-get -o DPkg::Lock::Timeout=1200 update -q >/dev/null
    apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package: ' ||
        { echo "apt has no source package for $1, even with deb-src entries" >&2; return 1; }
}

# Lets apt-get source and apt-cache in this shell see the source packages of Debian
# release $1 (a code name) only, through an apt configuration of its own in the folder $2:
# the host's sources and lists stay as they are.
use_release_sources() {
    local codename=$1 apt=$2
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    echo "deb-src http://deb.debian.org/debian $codename main" >"$apt/sources.list"
    cat >"$apt/apt.conf" <<EOF_CONF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/none";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
EOF_CONF
    # The host's validity setting (for a clock past the Release files', say) still holds.
    apt-config dump | grep '^Acquire::Check-Valid-Until ' >>"$apt/apt.conf" || true
    export APT_CONFIG=$apt/apt.conf
    apt-get update -q >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; return 1; }
}

# Whether the mirror serves every file of source package $1 at version $2: one has been
# seen to list a source in testing whose files it did not have.
source_package_fetchable() {
    local dir status=0
    dir=$(mktemp -d)
    (cd "$dir" && apt-get source -q --download-only "$1=$2" >/dev/null 2>&1) || status=1
    rm -rf "$dir"
    return $status
}

# Unpacks the source of binary package $1 at source version $2 into the folder $3 and sets
# SOURCE_TREE to the unpacked tree. apt's output stays in $3/source.log.
fetch_source_package() {
    local package=$1 version=$2 work=$3
    add_debian_source_packages "$package" || return 1
    mkdir -p "$work"
    (cd "$work" && apt-get source -q "$package=$version" >source.log 2>&1) ||
        { cat "$work/source.log" >&2; return 1; }
    SOURCE_TREE=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
}

# Runs the command that follows to fill the cache folder $1, unless a run of it finished
# there before: a folder whose build did not finish holds no mark, and is made again from
# the start. The mark is $1/complete.
build_once() {
    local cache=$1
    shift
    [ -e "$cache/complete" ] && return 0
    rm -rf "$cache"
    mkdir -p "$cache"
    "$@" || return 1
    touch "$cache/complete"
}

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

# Sets SDL_SOURCE and SDL_IMAGE_SOURCE to the versions of the real SDL2's source package
# (libsdl2) and SDL2_image's (libsdl2-image) that a build from source takes. A mirror has been
# seen to list testing's sources without having their files: then it takes Debian 13's,
# through an apt configuration of its own. $1 is the build's cache folder with {} for each
# version: where the one of these versions is complete, nothing is fetched to check.
sdl_sources() {
    local pattern=$1 cache
    SDL_SOURCE=$(sdl2_source_version)
    SDL_IMAGE_SOURCE=$(source_version_of libsdl2-image-dev)
    if [ -z "$SDL_SOURCE" ] || [ -z "$SDL_IMAGE_SOURCE" ]; then
        echo "apt knows no libsdl2-dev or libsdl2-image-dev: run 'apt-get update' first" >&2
        return 1
    fi
    cache=${pattern/\{\}/$SDL_SOURCE}
    cache=${cache/\{\}/$SDL_IMAGE_SOURCE}
    [ -e "$cache/complete" ] && return 0
    if ! { source_package_fetchable libsdl2 "$SDL_SOURCE" &&
        source_package_fetchable libsdl2-image "$SDL_IMAGE_SOURCE"; }; then
        echo "The mirror lacks the files of SDL2 $SDL_SOURCE's or SDL2_image" \
            "$SDL_IMAGE_SOURCE's source: taking Debian 13's" >&2
        use_release_sources trixie "${XDG_CACHE_HOME:-$HOME/.cache}/tessolume/apt-sources-trixie" ||
            return 1
        SDL_SOURCE=$(newest_source_version libsdl2)
        SDL_IMAGE_SOURCE=$(newest_source_version libsdl2-image)
    fi
}
