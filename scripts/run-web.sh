#!/usr/bin/env bash
# run-web: installs what is missing, builds the web page of data/ and serves it on
# 127.0.0.1, printing its address. Without a display it opens the page in headless
# Chromium, moves the pointer over the canvas two dozen times, saves a screenshot, prints
# where, and stops.
# Usage: scripts/run-web.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
take_no_arguments "$@"
source "$root/scripts/lib/packages.sh"

headless=no
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=yes
fi
"$root/scripts/lib/install-packages.sh" "${WEB_BUILD_PACKAGES[@]}" "${WEB_BROWSER_PACKAGES[@]}"
page=$("$root/scripts/build-web.sh")
if [ $headless = no ]; then
    exec "$root/scripts/lib/web-page.py" serve "$page"
fi
exec "$root/scripts/lib/web-page.py" headless "$page" "$root/build-web/tessolume-screenshot.png"
