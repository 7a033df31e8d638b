#!/usr/bin/env bash
# test-fresh-debian: runs the README's test command on a fresh clone of this checkout's
# commits, inside a minimal, fully updated Debian 13 or Debian 12 root kept in
# ~/.cache/tessolume/debian-<release>-fresh-<hash>/.
# Usage: scripts/test-fresh-debian.sh [13|12] [--rebuild]
#   13, 12     the Debian release (13, the stable one, when not given)
#   --rebuild  throws the root away and bootstraps it again
# The root is made once and reused; each run updates its packages, clones the checkout
# anew and runs scripts/test.sh there. Its mounts and processes end with this script on
# every path, killed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/debian-root.sh"

release=13 rebuild=no
for argument in "$@"; do
    case $argument in
    12 | 13) release=$argument ;;
    --rebuild) rebuild=yes ;;
    *)
        echo "usage: $0 [13|12] [--rebuild]" >&2
        exit 2
        ;;
    esac
done
require_root test-fresh-debian
"$root/scripts/install-packages.sh" debootstrap git util-linux iproute2
# A real install also takes the point releases and the security updates.
mapfile -t sources < <(debian_sources "$release")
work=$(debian_root_cache "debian-$release-fresh" "${sources[@]}")
lock_debian_root "$work"
[ $rebuild = yes ] && rm -rf "$work/root" "$work/root-complete"
make_debian_root "$work" "$release" "${sources[@]}"
clone_into_root "$root" "$work/root"
echo "Testing $(git -C "$root" rev-parse --short HEAD) in a fresh Debian $release root"
# With the network: the updates, the packages the test command would install, and the web
# page's and the Windows build's libraries, built from Debian's source packages (once: the
# root keeps its cache).
run_in_root "$work/root" \
    'apt-get update -q >/dev/null && apt-get upgrade -y -q >/dev/null &&
     source scripts/packages.sh && scripts/install-packages.sh "${TEST_PACKAGES[@]}" &&
     scripts/build-web.sh >/dev/null && scripts/build-windows.sh >/dev/null' \
    scripts/test.sh
