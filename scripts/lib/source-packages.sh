# source-packages: Debian source packages fetched with apt-get source and built once into
# a cache folder; sourced, not run. The web and Windows libraries, SDL3 with sdl2-compat and
# the fuzzer's SDL2_image go through here.

source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"

# The sources the project builds its own libraries from, named here only: Debian 13's,
# whatever the host's release, so that every run on every machine builds the same. A
# version the mirror no longer serves fails the build, saying so, and is then changed here.
SOURCE_RELEASE=trixie
SOURCE_MIRROR=http://deb.debian.org/debian
SDL2_SOURCE_VERSION=2.32.4+dfsg-1
SDL2_IMAGE_SOURCE_VERSION=2.8.8+dfsg-1+deb13u1
SDL3_SOURCE_VERSION=3.2.10+ds-1
SDL2_COMPAT_SOURCE_VERSION=2.32.54+ds-1
# Each source package and the version taken, for the lists' check and their cache's name.
PINNED_SOURCES=("libsdl2=$SDL2_SOURCE_VERSION" "libsdl2-image=$SDL2_IMAGE_SOURCE_VERSION"
    "libsdl3=$SDL3_SOURCE_VERSION" "sdl2-compat=$SDL2_COMPAT_SOURCE_VERSION")

# Runs the command that follows with its output in the file $1, up to three times, with a
# pause between tries: the mirror is reached over the network. Where the last try fails
# too, its output is shown.
retried() {
    local log=$1 try
    shift
    for try in 1 2 3; do
        "$@" >"$log" 2>&1 && return 0
        [ $try -lt 3 ] && sleep $((try * 10))
    done
    cat "$log" >&2
    return 1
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
    local list=/etc/apt/sources.list.d/tessolume-deb-src written
    # Written whole and renamed, as another run may be reading it.
    written=$(mktemp /etc/apt/sources.list.d/.tessolume-deb-src.XXXXXX) || return 1
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
        list+=.sources
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$written"
    else
        list+=.list
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$written"
    fi
    chmod 644 "$written" && mv -f "$written" "$list" || return 1
    echo "Added $list, the deb-src copy of apt's Debian sources" >&2
    apt-get -o DPkg::Lock::Timeout=1200 update -q >/dev/null
    apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package: ' ||
        { echo "apt has no source package for $1, even with deb-src entries" >&2; return 1; }
}

# Writes into the folder $1 an apt configuration that sees the source packages of
# $SOURCE_RELEASE alone, their lists in the folder $2: the host's sources and lists stay as
# they are.
write_source_apt_config() {
    local apt=$1 lists=$2
    mkdir -p "$apt/cache/archives/partial"
    echo "deb-src $SOURCE_MIRROR $SOURCE_RELEASE main" >"$apt/sources.list"
    cat >"$apt/apt.conf" <<EOF_CONF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/none";
Dir::State::Lists "$lists";
Dir::Cache "$apt/cache";
EOF_CONF
    # The host's validity setting (for a clock past the Release files', say) still holds.
    apt-config dump | grep '^Acquire::Check-Valid-Until ' >>"$apt/apt.conf" || true
}

# Fills the folder $1 with the lists of $SOURCE_RELEASE's source packages, in $1/lists,
# checking that they name each pinned version.
fetch_source_lists() {
    local folder=$1 pinned
    mkdir -p "$folder/lists/partial"
    write_source_apt_config "$folder/apt" "$folder/lists"
    retried "$folder/update.log" env APT_CONFIG="$folder/apt/apt.conf" \
        apt-get -o APT::Update::Error-Mode=any update -q || {
        echo "apt could not fetch the lists of Debian $SOURCE_RELEASE's source packages" \
            "from $SOURCE_MIRROR" >&2
        return 1
    }
    for pinned in "${PINNED_SOURCES[@]}"; do
        if ! APT_CONFIG="$folder/apt/apt.conf" apt-cache showsrc "${pinned%%=*}" 2>/dev/null |
            grep -qxF "Version: ${pinned#*=}"; then
            echo "Debian $SOURCE_RELEASE's sources on $SOURCE_MIRROR have no ${pinned%%=*}" \
                "${pinned#*=}: name the version it has in scripts/lib/source-packages.sh" >&2
            return 1
        fi
    done
    rm -rf "$folder/apt"
}

# Sets SOURCE_LISTS to the cache folder whose lists/ names $SOURCE_RELEASE's source
# packages, fetching them once; its name holds the pinned versions, which it must name.
source_lists() {
    local hash
    hash=$(printf '%s\n' "$SOURCE_MIRROR" "${PINNED_SOURCES[@]}" | sha256sum | cut -c1-12)
    SOURCE_LISTS="$(cache_root)/apt-sources-$SOURCE_RELEASE-$hash"
    cache_folder_once "$SOURCE_LISTS" "the lists of Debian $SOURCE_RELEASE's source packages" \
        fetch_source_lists
}

# Unpacks the source of binary package $1 at source version $2 into the folder $3/source and
# sets SOURCE_TREE to the unpacked tree: through the apt configuration $4 where given, else
# through the host's sources. Tried three times; apt's output stays in $3/source.log.
fetch_source_package() {
    local package=$1 version=$2 work=$3 config=${4:-${APT_CONFIG:-}}
    if [ -z "${4:-}" ]; then
        add_debian_source_packages "$package" || return 1
    fi
    mkdir -p "$work/source"
    retried "$work/source.log" fetch_source_into "$work/source" "$package=$version" "$config" ||
        { echo "apt-get source $package=$version failed three times" >&2; return 1; }
    SOURCE_TREE=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d | head -n 1)
}

# One try of apt-get source for $2 into the emptied folder $1, through the configuration $3.
fetch_source_into() {
    local folder=$1 package=$2 config=$3
    find "$folder" -mindepth 1 -delete
    (
        [ -z "$config" ] || export APT_CONFIG=$config
        cd "$folder" && apt-get source -q "$package"
    )
}

# The same from $SOURCE_RELEASE, whose version of package $1 must be $2, the pinned one.
fetch_pinned_source() {
    local package=$1 version=$2 work=$3
    source_lists || return 1
    write_source_apt_config "$work/apt" "$SOURCE_LISTS/lists"
    fetch_source_package "$package" "$version" "$work" "$work/apt/apt.conf"
}
