#!/usr/bin/env bash
# bench/run: builds a Release demo and the floor program, and measures one against the
# other on a private X server. Writes bench/results.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
source "$root/scripts/xvfb.sh"

"$root/scripts/install-packages.sh" "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}"

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLUME_TESTS=OFF >/dev/null
cmake --build "$build" --target tessolume floor floor_image bench -j"$(nproc)" >/dev/null

start_private_xvfb
trap stop_private_xvfb EXIT
"$build/bench/bench" "$build/tessolume" "$build/bench/floor" "$build/bench/floor_image" \
    "$root/data" "$build/bench-work" \
    "$root/bench/results.md"
echo "Results: $root/bench/results.md"
