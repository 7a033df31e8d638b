# debian-root: makes and enters the minimal Debian roots (12, 13 or testing) that the tests
# run the suite in; sourced, not run. Needs root (debootstrap, chroot and mounts).

source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"

DEBIAN_MIRROR=http://deb.debian.org/debian
DEBIAN_SECURITY_MIRROR=http://deb.debian.org/debian-security

# Ends the script $1 unless it runs as root, which debootstrap, chroot and mounts need.
require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1 needs root (debootstrap, chroot and mounts): run it with sudo." >&2
        exit 1
    fi
}

# The code name of Debian release $1 (12, 13, or testing, also called 14 or forky).
debian_codename() {
    case $1 in
    12) echo bookworm ;;
    13) echo trixie ;;
    testing | 14 | forky) echo forky ;;
    *) return 1 ;;
    esac
}

# The apt sources of a fully updated Debian release $1: the release, its point releases
# and, unless $2 is "no-security", its security updates.
debian_sources() {
    local codename
    codename=$(debian_codename "$1") || return 1
    echo "deb $DEBIAN_MIRROR $codename main"
    echo "deb $DEBIAN_MIRROR $codename-updates main"
    [ "${2:-}" = no-security ] || echo "deb $DEBIAN_SECURITY_MIRROR $codename-security main"
}

# The folder that keeps a Debian root between runs, in this machine's cache rather than in
# the clone, so that every clone's run reuses it: ~/.cache/tessolume/<name>-<hash>, the hash
# that of the lines that follow (its sources, packages and CPUs), so that a root is made
# anew once what it must hold changes.
debian_root_cache() {
    local name=$1 hash
    shift
    hash=$(printf '%s\n' "$@" | sha256sum | cut -c1-12)
    echo "$(cache_root)/$name-$hash"
}

# Holds the root kept in $1 for this shell, waiting for another run using it to end: two
# runs would install into it and clone into it at the same time.
lock_debian_root() {
    mkdir -p "$1"
    exec {root_lock}>"$1/lock"
    if ! flock -n "$root_lock"; then
        echo "Waiting for another run to release $1"
        flock -w 7200 "$root_lock" || { echo "$1 stayed in use" >&2; return 1; }
    fi
}

# Bootstraps a minimal root of Debian release $2 in $1/root, once (see cache_folder_once in
# cache.sh). The rest of the arguments are its apt sources lines.
make_debian_root() {
    local work=$1 release=$2 codename
    shift 2
    codename=$(debian_codename "$release") || { echo "no Debian release $release" >&2; return 1; }
    cache_folder_once "$work/root" "a minimal Debian $release root" bootstrap_debian_root \
        "$release" "$codename" "$@"
}

# Bootstraps the root of Debian release $2 (code name $3) in the folder $1, with the apt
# sources lines that follow; debootstrap's log goes beside it.
bootstrap_debian_root() {
    local debian_root=$1 release=$2 codename=$3 log
    shift 3
    log="$(dirname "$debian_root")/debootstrap.log"
    echo "Bootstrapping a minimal Debian $release root (once: later runs reuse it)"
    # An older debootstrap has no script for a newer release; testing's is sid's.
    local script=()
    [ -e "/usr/share/debootstrap/scripts/$codename" ] || script=(/usr/share/debootstrap/scripts/sid)
    debootstrap --variant=minbase "$codename" "$debian_root" "$DEBIAN_MIRROR" "${script[@]}" \
        >"$log" 2>&1 || { tail -n 20 "$log" >&2; return 1; }
    printf '%s\n' "$@" >"$debian_root/etc/apt/sources.list"
    # A machine whose clock is past the Release files' validity (a mirror's snapshot, say)
    # turns the check off; the root's apt must do the same to update at all.
    apt-config dump | grep '^Acquire::Check-Valid-Until ' \
        >"$debian_root/etc/apt/apt.conf.d/99check-valid-until" || true
}

# Clones this checkout's commits afresh into the root at /work/tessolume.
clone_into_root() {
    local checkout=$1 debian_root=$2
    rm -rf "${debian_root:?}/work/tessolume"
    mkdir -p "$debian_root/work"
    git clone --quiet --no-local "$checkout" "$debian_root/work/tessolume"
    cp /etc/resolv.conf "$debian_root/etc/resolv.conf"
}

# The lines read, with the paths that a command inside the root $1 names in its own
# folders (its clone in /work, its HOME /root, /tmp, /etc, /usr, ...) given as this
# machine's paths to the same files: folders of those names here are other ones. /proc,
# /sys and /dev are this machine's own, mounted.
host_paths() {
    local inside=${1//&/\\&} folders='work|root|tmp|etc|usr|var|opt|home|srv'
    sed -u -E "s#(^|[[:space:]\"'(=:\`])/($folders)/#\\1${inside//#/\\#}/\\2/#g"
}

# Runs "$@" with its output and its errors each through host_paths for the root $1.
through_host_paths() {
    local debian_root=$1
    shift
    { "$@" 2>&1 >&3 3>&- | host_paths "$debian_root" >&2 3>&-; } 3>&1 | host_paths "$debian_root"
}

# Runs the shell command $2 in the root $1 with the network (to install packages), then
# $3 in the clone without it, their paths told as this machine's (see host_paths). The
# root's /tmp is emptied first and kept after, so that the logs a failure names there can
# still be read.
run_in_root() {
    find "$1/tmp" -mindepth 1 -delete
    through_host_paths "$1" enter_root "$@"
}

# An interactive shell in the root $1's clone, without the network, with the root's
# folder's name in its prompt.
shell_in_root() {
    basename "$(dirname "$1")" >"$1/etc/debian_chroot"
    enter_root "$1" true 'exec bash -i'
}

# Runs the shell command $2 in the root $1 with the network, then $3 in the clone without
# it. Both run in new mount and PID namespaces: their mounts vanish and their processes
# are killed when the namespace's first process ends, which it does when unshare does, and
# unshare when the calling shell does, on every path. The command $3 runs in a network
# namespace of its own too: X servers share the abstract socket namespace, so its private
# servers could otherwise meet the host's own.
enter_root() {
    setpriv --pdeathsig KILL -- unshare --mount --pid --kill-child --propagation private -- \
        bash -euo pipefail -c '
        debian_root=$1
        mount -t proc proc "$debian_root/proc"
        mount -t sysfs sysfs "$debian_root/sys"
        mount --rbind /dev "$debian_root/dev"
        mount -t tmpfs tmpfs "$debian_root/dev/shm"
        in_root() {
            chroot "$debian_root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
                PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
                DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "cd /work/tessolume && $1"
        }
        in_root "$2"
        export -f in_root
        export debian_root
        # Its loopback is up: the web cases serve their page on 127.0.0.1.
        exec unshare --net -- bash -euo pipefail -c "ip link set lo up && in_root \"\$0\"" "$3"
    ' debian-root "$@"
}
