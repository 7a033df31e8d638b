#!/usr/bin/env bash
# test-fresh-debian: runs the README's test command on a fresh clone of this checkout's
# commits, inside a minimal, fully updated Debian 12 root kept in build-fresh-debian/.
# Usage: scripts/test-fresh-debian.sh [--rebuild]
#   --rebuild  throws the root away and bootstraps it again
# The root is made once and reused; each run updates its packages, clones the checkout
# anew and runs scripts/test.sh there. Its mounts and processes live in a mount and PID
# namespace of their own, so they end with this script on every path, killed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build-fresh-debian"
debian_root="$work/root"
mirror=http://deb.debian.org/debian
security_mirror=http://deb.debian.org/debian-security

if [ "$(id -u)" -ne 0 ]; then
    echo "test-fresh-debian needs root (debootstrap, chroot and mounts): run it with sudo." >&2
    exit 1
fi
"$root/scripts/install-packages.sh" debootstrap git util-linux

if [ "${1:-}" = --rebuild ]; then
    rm -rf "$debian_root"
elif [ -n "${1:-}" ]; then
    echo "usage: $0 [--rebuild]" >&2
    exit 2
fi

# A root that debootstrap did not finish is made again from the start.
if [ ! -e "$work/root-complete" ]; then
    rm -rf "$debian_root"
    mkdir -p "$work"
    echo "Bootstrapping a minimal Debian 12 root in $debian_root"
    debootstrap --variant=minbase bookworm "$debian_root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
    # A real install also takes the point releases and the security updates.
    cat >"$debian_root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
    touch "$work/root-complete"
fi

clone=/work/tessolume
rm -rf "${debian_root:?}$clone"
mkdir -p "$debian_root/work"
git clone --quiet --no-local "$root" "$debian_root$clone"
echo "Testing $(git -C "$root" rev-parse --short HEAD) in a fresh Debian 12 root"
cp /etc/resolv.conf "$debian_root/etc/resolv.conf"

# Everything below runs in new mount and PID namespaces: their mounts vanish and their
# processes are killed when the namespace's first process ends. The suite itself runs in a
# network namespace of its own too, without the network: X servers share the abstract
# socket namespace, so its private servers could otherwise meet the host's own.
unshare --mount --pid --fork --propagation private -- bash -euo pipefail -c '
    debian_root=$1 clone=$2
    mount -t proc proc "$debian_root/proc"
    mount -t sysfs sysfs "$debian_root/sys"
    mount --rbind /dev "$debian_root/dev"
    mount -t tmpfs tmpfs "$debian_root/dev/shm"
    mount -t tmpfs tmpfs "$debian_root/tmp"
    in_root() {
        chroot "$debian_root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "cd $clone && $1"
    }
    # With the network: the updates, and the packages the test command would install.
    in_root "apt-get update -q >/dev/null && apt-get upgrade -y -q >/dev/null &&
        source scripts/packages.sh && scripts/install-packages.sh \"\${TEST_PACKAGES[@]}\""
    export -f in_root
    export debian_root clone
    exec unshare --net -- bash -euo pipefail -c "in_root scripts/test.sh"
' fresh-debian "$debian_root" "$clone"
