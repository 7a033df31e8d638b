#!/usr/bin/env bash
# bench: builds a Release demo and the programs it is measured against (the floor, the
# straightforward program and the job floor), and measures them on a private X server, in
# wall-clock time, CPU time, memory and instructions (valgrind's callgrind), with the crate
# and with big pictures it makes once and keeps in build-bench/pictures/; and the web page
# beside a hand-written one in headless Chromium (bench/page.py), with the crate and with
# one of those pictures. Writes build-bench/results.md, its figures as
# build-bench/results.json and every sample as results-samples.json; with --update copies
# the first two into bench/ as results-<system>-<release>.md and .json
# (results-debian-12.md, say), saying at which commit they were measured.
# Usage: scripts/bench.sh [--update]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/xvfb.sh"

update=no
case "$*" in
"") ;;
--update) update=yes ;;
*) refuse_arguments "no argument '$*'" ;;
esac

"$root/scripts/lib/install-packages.sh" "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" valgrind \
    libjpeg-turbo-progs "${WEB_BUILD_PACKAGES[@]}" "${WEB_BROWSER_PACKAGES[@]}"

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLUME_TESTS=OFF >/dev/null
cmake --build "$build" --target tessolume floor straightforward job_floor upload_once bench \
    -j"$(nproc)" >/dev/null

# The web page beside the hand-written one, in headless Chromium, for the same report: each
# with the crate and with one of the big pictures in its place.
hand_written_page() {
    rm -rf "$2"
    mkdir -p "$2"
    cp "$root/bench/page/index.html" "$2/"
    ln -s "$1" "$2/crate1_diffuse.png"
}
"$root/scripts/build-web.sh" "$root/data" "$build/page" >/dev/null
hand_written_page "$root/data/crate1_diffuse.png" "$build/hand-written-page"
picture=$("$build/bench/bench" --page-picture "$build/pictures")
rm -rf "$build/big-page-data"
mkdir -p "$build/big-page-data"
cp "$root/data/Texture.vert" "$root/data/Texture.frag" "$build/big-page-data/"
ln -s "$picture" "$build/big-page-data/crate1_diffuse.png"
"$root/scripts/build-web.sh" "$build/big-page-data" "$build/big-page" >/dev/null
hand_written_page "$picture" "$build/hand-written-big-page"
echo "The web page:"
timeout 1800 python3 "$root/bench/page.py" "$build/page" "$build/hand-written-page" \
    "$build/big-page" "$build/hand-written-big-page" "$build/page-figures.tsv"

start_private_xvfb
export DISPLAY=$TESSOLUME_X11_DISPLAY
trap stop_private_xvfb EXIT
trap 'exit 143' TERM INT
rm -rf "$build/bench-work"
mkdir -p "$build/pictures"
# The report says what it measured: a tree with changes beyond the last commit is marked so.
BENCH_COMMIT=$(git -C "$root" describe --always --dirty --abbrev=10 2>/dev/null) || BENCH_COMMIT=unknown
BENCH_COMMIT_SUBJECT=$(git -C "$root" log -1 --format=%s 2>/dev/null) || BENCH_COMMIT_SUBJECT=
export BENCH_COMMIT BENCH_COMMIT_SUBJECT
# In the background so that a signal to this script is acted on at once; the benchmark,
# and through it all it starts, ends with this script.
setpriv --pdeathsig KILL -- "$build/bench/bench" "$build/tessolume" "$build/bench/floor" \
    "$build/bench/straightforward" "$build/bench/job_floor" "$build/bench/upload_once" \
    "$root/data" "$build/bench-work" "$build/pictures" "$build/results.md" \
    "$build/page-figures.tsv" &
wait $!
if [ $update = yes ]; then
    # One pair a release: the same machine gives other figures under another one.
    release=$(source /etc/os-release && echo "$ID-$VERSION_ID")
    cp "$build/results.md" "$root/bench/results-$release.md"
    cp "$build/results.json" "$root/bench/results-$release.json"
    echo "Copied to $root/bench/results-$release.md and results-$release.json"
fi
