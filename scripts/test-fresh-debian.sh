#!/usr/bin/env bash
# test-fresh-debian: runs the README's test command on a fresh clone of this checkout's
# commits, inside a minimal, fully updated Debian 13, Debian 12 or Debian testing root kept
# in ~/.cache/tessolume/debian-<release>-fresh-<hash>/.
# Usage: scripts/test-fresh-debian.sh [13|12|testing] [--rebuild | --shell | --bench]
#   13, 12     the Debian release (13, the stable one, when not given)
#   testing    Debian testing (also named 14 or forky), the next release
#   --rebuild  throws the root away and bootstraps it again
#   --shell    opens a shell in the last run's clone instead, to rerun a case there
#   --bench    runs scripts/bench.sh --update there instead of the tests, and copies the
#              results it writes for that release into this checkout's bench/
# The root is made once and reused; each run updates its packages, clones the checkout
# anew and runs scripts/test.sh there, printing the paths inside the root as this
# machine's. Its mounts and processes end with this script on every path, killed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
source "$root/scripts/lib/debian-root.sh"

release=13 rebuild=no shell=no bench=no
for argument in "$@"; do
    case $argument in
    12 | 13) release=$argument ;;
    testing | 14 | forky) release=testing ;;
    --rebuild) rebuild=yes ;;
    --shell) shell=yes ;;
    --bench) bench=yes ;;
    *) refuse_arguments "no argument '$argument'" ;;
    esac
done
require_root test-fresh-debian
"$root/scripts/lib/install-packages.sh" debootstrap git util-linux iproute2
# A real install also takes the point releases and the security updates.
mapfile -t sources < <(debian_sources "$release")
work=$(debian_root_cache "debian-$release-fresh" "${sources[@]}")
lock_debian_root "$work"
if [ $shell = yes ]; then
    if [ ! -d "$work/root/work/tessolume" ]; then
        echo "No run has cloned into $work/root yet: run $0 $release first" >&2
        exit 1
    fi
    echo "A shell in the Debian $release root $work/root, without the network,"
    echo "in its clone /work/tessolume (here $work/root/work/tessolume). To rerun a case:"
    echo "    scripts/with-test-servers.sh ctest --test-dir build-test -R NAME -V"
    echo "exit leaves it."
    shell_in_root "$work/root"
    exit
fi
# No other run uses the root while this one holds it.
[ $rebuild = yes ] && rm -rf "$work/root"
echo "$([ $bench = yes ] && echo Benchmarking || echo Testing)" \
    "$(git -C "$root" rev-parse --short HEAD) in the fresh Debian $release root $work/root"
make_debian_root "$work" "$release" "${sources[@]}"
clone_into_root "$root" "$work/root"
if [ $bench = yes ]; then
    # With the network: the updates, the packages the benchmark would install and the web
    # page's libraries; then the benchmark, whose results for this release come back here.
    run_in_root "$work/root" \
        'apt-get update -q >/dev/null && apt-get upgrade -y -q >/dev/null &&
         source scripts/lib/packages.sh &&
         scripts/lib/install-packages.sh git "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" \
             valgrind libjpeg-turbo-progs "${WEB_BUILD_PACKAGES[@]}" \
             "${WEB_BROWSER_PACKAGES[@]}" &&
         scripts/build-web.sh >/dev/null' \
        'scripts/bench.sh --update'
    results=$(source "$work/root/etc/os-release" && echo "results-$ID-$VERSION_ID")
    cp "$work/root/work/tessolume/bench/$results.md" "$work/root/work/tessolume/bench/$results.json" \
        "$root/bench/"
    echo "Copied $results.md and $results.json into $root/bench/"
    exit
fi
# With the network: the updates, the packages the test command would install, and the web
# page's libraries, the Windows build's and SDL3 with sdl2-compat, built from Debian's source
# packages (once: the root keeps its cache).
run_in_root "$work/root" \
    'apt-get update -q >/dev/null && apt-get upgrade -y -q >/dev/null &&
     source scripts/lib/packages.sh && scripts/lib/install-packages.sh "${TEST_PACKAGES[@]}" &&
     scripts/build-web.sh >/dev/null && scripts/build-windows.sh >/dev/null &&
     source scripts/lib/sdl2-compat.sh && sdl2_compat' \
    scripts/test.sh
