#!/usr/bin/env bash
# test-fresh-debian: runs the README's test command on a fresh clone of this checkout's
# commits, inside a minimal, fully updated Debian 12 root kept in build-fresh-debian/.
# Usage: scripts/test-fresh-debian.sh [--rebuild]
#   --rebuild  throws the root away and bootstraps it again
# The root is made once and reused; each run updates its packages, clones the checkout
# anew and runs scripts/test.sh there. Its mounts and processes end with this script on
# every path, killed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build-fresh-debian"
source "$root/scripts/debian-root.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "test-fresh-debian needs root (debootstrap, chroot and mounts): run it with sudo." >&2
    exit 1
fi
"$root/scripts/install-packages.sh" debootstrap git util-linux

if [ "${1:-}" = --rebuild ]; then
    rm -rf "$work/root" "$work/root-complete"
elif [ -n "${1:-}" ]; then
    echo "usage: $0 [--rebuild]" >&2
    exit 2
fi

# A real install also takes the point releases and the security updates.
make_debian_root "$work" "deb $DEBIAN_MIRROR bookworm main" \
    "deb $DEBIAN_MIRROR bookworm-updates main" \
    "deb $DEBIAN_SECURITY_MIRROR bookworm-security main"
clone_into_root "$root" "$work/root"
echo "Testing $(git -C "$root" rev-parse --short HEAD) in a fresh Debian 12 root"
# With the network: the updates, and the packages the test command would install.
run_in_root "$work/root" \
    'apt-get update -q >/dev/null && apt-get upgrade -y -q >/dev/null &&
     source scripts/packages.sh && scripts/install-packages.sh "${TEST_PACKAGES[@]}"' \
    scripts/test.sh
