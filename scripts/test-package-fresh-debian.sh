#!/usr/bin/env bash
# test-package-fresh-debian: installs dist/'s Debian package as a user would, on a copy of a
# minimal, fully updated Debian 13 or 12 root kept in ~/.cache/tessolume/, and checks it:
# `apt-get install ./tessolume_*.deb` brings what it needs, `tessolume` draws the crate as a
# plain user from /tmp (on SDL's offscreen driver before anything else is installed, then on
# Xvfb, whose screenshot it keeps), and `apt-get purge` leaves none of its files.
# Usage: scripts/test-package-fresh-debian.sh [13|12]    (as root, after scripts/package.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
[ $# -le 1 ] || refuse_arguments "takes one release, not '$*'"
source "$root/scripts/lib/debian-root.sh"
source "$root/scripts/lib/dist.sh"

release=${1:-13}
case $release in
12 | 13) ;;
*) refuse_arguments "no Debian release '$release' here: 13 or 12" ;;
esac
require_root test-package-fresh-debian
deb=$(ls "$root/dist/tessolume_${DIST_VERSION}_"*.deb 2>/dev/null) ||
    { echo "No dist/tessolume_${DIST_VERSION}_*.deb: run scripts/package.sh first" >&2; exit 1; }
"$root/scripts/lib/install-packages.sh" debootstrap util-linux iproute2
mapfile -t sources < <(debian_sources "$release")
work=$(debian_root_cache "debian-$release-package" "${sources[@]}")
lock_debian_root "$work"
make_debian_root "$work" "$release" "${sources[@]}"
# Each run installs into a fresh copy of the bootstrapped root.
fresh="$work/fresh"
rm -rf "$fresh"
cp -a "$work/root" "$fresh"
mkdir -p "$fresh/work/tessolume"
cp "$deb" "$fresh/work/tessolume/"
cp /etc/resolv.conf "$fresh/etc/resolv.conf"
echo "Installing $(basename "$deb") in a fresh Debian $release root, $fresh"

# With the network: the package alone, run on the offscreen driver, then an X server and
# the tools to take its screenshot.
installing='
apt-get update -q >/dev/null && apt-get upgrade -y -q >/dev/null
apt-get install -y -q ./tessolume_*.deb >/tmp/install.log ||
    { cat /tmp/install.log; exit 1; }
echo "apt-get install ./$(ls tessolume_*.deb) installed:"
sed -n "s/^Setting up \([^ ]*\) .*/    \1/p" /tmp/install.log | sort | tr "\n" " "; echo
dpkg-query --listfiles tessolume >/tmp/files.txt
useradd --create-home player
cd /tmp
# No X server nor compositor yet: SDL draws offscreen through EGL and the Mesa driver.
status=0
runuser -u player -- env SDL_VIDEODRIVER=offscreen timeout -s TERM 5 tessolume \
    >/tmp/offscreen.log 2>&1 || status=$?
echo "On the offscreen driver (status $status, 124 where ended by SIGTERM):"
sed "s/^/    /" /tmp/offscreen.log
grep -q "^a=1.000000$" /tmp/offscreen.log && ! grep -q "^INFO: " /tmp/offscreen.log ||
    { echo "It drew no frame, or logged an error"; exit 1; }
apt-get install -y -q --no-install-recommends xvfb xauth x11-apps imagemagick procps \
    >/dev/null'

# Without it: the demo on Xvfb as the user, its screenshot, and the purge.
checking='
Xvfb :7 -screen 0 800x600x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
cd /tmp
runuser -u player -- env DISPLAY=:7 tessolume >/tmp/x11.log 2>&1 &
demo=$!
for _ in $(seq 300); do grep -q "^a=" /tmp/x11.log && break; sleep 0.1; done
sleep 1
xwd -root -silent -display :7 | convert xwd:- /tmp/crate.png
centre=$(convert /tmp/crate.png -format "%[pixel:p{320,240}]" info:)
corner=$(convert /tmp/crate.png -format "%[pixel:p{5,5}]" info:)
# The demo itself, not runuser, which would end it its own way.
pkill -TERM -u player -x tessolume
status=0
wait $demo || status=$?
kill $xvfb; wait $xvfb || true
echo "On Xvfb from /tmp as $(id -un player) (status $status): the centre $centre," \
    "the corner $corner; the screenshot is /tmp/crate.png"
sed "s/^/    /" /tmp/x11.log | tail -n 3
[ $status -eq 0 ] && [ "$corner" = "srgb(0,0,0)" ] && [ "$centre" != "srgb(0,0,0)" ] ||
    { echo "It did not draw the crate, or did not end with status 0"; exit 1; }
apt-get purge -y -q tessolume >/tmp/purge.log || { cat /tmp/purge.log; exit 1; }
# Of what it installed, what is still there and no other package holds ("/." is the root).
left=$(while read -r path; do
    if [ "$path" != /. ] && [ -e "$path" ] && ! dpkg-query --search "$path" >/dev/null 2>&1
    then
        echo "$path"
    fi
done </tmp/files.txt)
echo "apt-get purge tessolume left: ${left:-none of its files}"
[ -z "$left" ] && ! dpkg-query --status tessolume >/dev/null 2>&1 ||
    { echo "The package is still known to dpkg, or left files"; exit 1; }'

run_in_root "$fresh" "$installing" "$checking"
echo "The fresh Debian $release root installed, ran and purged the package"
