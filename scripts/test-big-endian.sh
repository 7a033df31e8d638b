#!/usr/bin/env bash
# test-big-endian: runs the suite's s390x cases on a fresh clone of this checkout's commits,
# inside a multiarch Debian 12 root (amd64 with s390x added) kept in build-big-endian/, so
# that no foreign architecture enters this machine's own packages.
# Usage: scripts/test-big-endian.sh [--update] [--rebuild]
#   --update   also copies the crate as drawn on each CPU into docs/
#   --rebuild  throws the root away and bootstraps it again
# The root is made once and reused; each run updates it and clones the checkout anew. The
# crate's pictures end up in build-big-endian/screenshots/. Its mounts and processes end
# with this script on every path, killed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build-big-endian"
source "$root/scripts/debian-root.sh"

update=no rebuild=no
for argument in "$@"; do
    case $argument in
    --update) update=yes ;;
    --rebuild) rebuild=yes ;;
    *)
        echo "usage: $0 [--update] [--rebuild]" >&2
        exit 2
        ;;
    esac
done
if [ "$(id -u)" -ne 0 ]; then
    echo "test-big-endian needs root (debootstrap, chroot and mounts): run it with sudo." >&2
    exit 1
fi
"$root/scripts/install-packages.sh" debootstrap git util-linux iproute2

[ $rebuild = yes ] && rm -rf "$work/root" "$work/root-complete"

# Multiarch needs the same version of a library for both CPUs. Debian 12's security
# archive no longer builds s390x (its long-term support covers amd64, arm64, armhf, i386
# and ppc64el), so this root takes its point releases only. Debian 13's does, but a mirror
# that lacks the s390x files of current packages (seen: glibc, zlib, freetype) can't
# install it at all; Debian 12's point releases are complete.
mapfile -t sources < <(debian_sources 12 no-security)
make_debian_root "$work" 12 "${sources[@]}"
clone_into_root "$root" "$work/root"
echo "Testing $(git -C "$root" rev-parse --short HEAD) on s390x in $work/root"
status=0
run_in_root "$work/root" "scripts/big-endian-suite.sh --install" scripts/big-endian-suite.sh ||
    status=$?

shots="$work/root/work/tessolume/build-screenshots"
rm -rf "$work/screenshots"
mkdir -p "$work/screenshots"
# The test names them by platform; here they are named by CPU.
[ -e "$shots/crate-on-X11.png" ] &&
    cp "$shots/crate-on-X11.png" "$work/screenshots/crate-amd64.png"
[ -e "$shots/crate-on-S390x.png" ] &&
    cp "$shots/crate-on-S390x.png" "$work/screenshots/crate-s390x.png"
if [ $update = yes ] && [ $status -eq 0 ]; then
    cp "$work/screenshots/crate-amd64.png" "$work/screenshots/crate-s390x.png" "$root/docs/"
    echo "Copied the crate as drawn on amd64 and on s390x into docs/"
fi
exit $status
