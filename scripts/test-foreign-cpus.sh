#!/usr/bin/env bash
# test-foreign-cpus: runs the suite's cases on the foreign CPUs (big-endian s390x and
# arm64) on a fresh clone of this checkout's commits, inside a multiarch Debian 12 root
# (amd64 with s390x and arm64 added), so that no foreign architecture enters this
# machine's own packages.
# Usage: scripts/test-foreign-cpus.sh [--update] [--rebuild]
#   --update   also copies the crate as drawn on each CPU into docs/
#   --rebuild  throws the root away and bootstraps it again
# The root is made once in ~/.cache/tessolume/ and reused by every checkout and clone; each
# run updates it and clones the checkout anew. The crate's pictures end up in
# build-foreign-cpus/screenshots/. Its mounts and processes end with this script on every
# path, killed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
source "$root/scripts/lib/debian-root.sh"
source "$root/scripts/lib/packages.sh"

update=no rebuild=no
for argument in "$@"; do
    case $argument in
    --update) update=yes ;;
    --rebuild) rebuild=yes ;;
    *) refuse_arguments "no argument '$argument'" ;;
    esac
done
require_root test-foreign-cpus
"$root/scripts/lib/install-packages.sh" debootstrap git util-linux iproute2

# Multiarch needs the same version of a library for every CPU. Debian 12's security
# archive no longer builds s390x (its long-term support covers amd64, arm64, armhf, i386
# and ppc64el), so this root takes its point releases only. Debian 13's does, but a mirror
# that lacks the s390x files of current packages (seen: glibc, zlib, freetype) can't
# install it at all; Debian 12's point releases are complete.
mapfile -t sources < <(debian_sources 12 no-security)
work=$(debian_root_cache debian-12-s390x-arm64 "${sources[@]}" "${FOREIGN_CPU_PACKAGES[@]}")
lock_debian_root "$work"
# No other run uses the root while this one holds it.
[ $rebuild = yes ] && rm -rf "$work/root"
make_debian_root "$work" 12 "${sources[@]}"
clone_into_root "$root" "$work/root"
echo "Testing $(git -C "$root" rev-parse --short HEAD) on s390x and arm64 in $work/root"
status=0
run_in_root "$work/root" "scripts/lib/foreign-cpus-suite.sh --install" \
    scripts/lib/foreign-cpus-suite.sh || status=$?

shots="$work/root/work/tessolume/build-screenshots"
kept="$root/build-foreign-cpus/screenshots"
rm -rf "$kept"
mkdir -p "$kept"
# The test names them by platform; here they are named by CPU.
for platform_and_cpu in X11:amd64 S390x:s390x Arm64:arm64; do
    [ -e "$shots/crate-on-${platform_and_cpu%:*}.png" ] &&
        cp "$shots/crate-on-${platform_and_cpu%:*}.png" "$kept/crate-${platform_and_cpu#*:}.png"
done
if [ $update = yes ] && [ $status -eq 0 ]; then
    cp "$kept"/crate-*.png "$root/docs/"
    echo "Copied the crate as drawn on amd64, s390x and arm64 into docs/"
fi
exit $status
