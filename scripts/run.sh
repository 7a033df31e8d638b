#!/usr/bin/env bash
# run: installs what is missing, builds the demo and starts it with data/ as its working
# folder. Without a display it runs on a private X server, moves the pointer over it a few
# times, saves a screenshot and stops it. Its exit status is the demo's.
# Usage: scripts/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
take_no_arguments "$@"
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/xvfb.sh"

headless=no
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=yes
fi
packages=("${BUILD_PACKAGES[@]}")
[ $headless = yes ] && packages+=("${HEADLESS_PACKAGES[@]}")
# Where the demo may run on Wayland, libdecor draws its title bar there.
[ -n "${WAYLAND_DISPLAY:-}" ] && packages+=("${DECORATION_PACKAGES[@]}")
"$root/scripts/lib/install-packages.sh" "${packages[@]}"

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLUME_TESTS=OFF >/dev/null
cmake --build "$build" --target tessolume -j"$(nproc)" >/dev/null

cd "$root/data"
if [ $headless = no ]; then
    exec "$build/tessolume"
fi

start_private_xvfb
export DISPLAY=$TESSOLUME_X11_DISPLAY
trap stop_private_xvfb EXIT
output="$build/run-output.txt"
"$build/tessolume" >"$output" &
demo=$!
for _ in $(seq 100); do
    [ -s "$output" ] && break
    sleep 0.1
done
# Each pointer move is one event, so one new frame with the light a step further on.
for step in $(seq 24); do
    xdotool mousemove $((200 + 10 * step)) $((200 + 5 * step))
    sleep 0.05
done
sleep 0.3
screenshot="$build/tessolume-screenshot.png"
# No window where the demo failed to start: then it has ended, its reason on stderr.
window=$(xdotool search --name '^Tessolume$' | head -n 1) || window=
[ -n "$window" ] && import -window "$window" "$screenshot"
kill -TERM "$demo" 2>/dev/null || true
wait "$demo" && status=0 || status=$?
echo "The demo drew $(wc -l <"$output") frames and exited with status $status."
[ -n "$window" ] && echo "Screenshot: $screenshot"
exit "$status"
