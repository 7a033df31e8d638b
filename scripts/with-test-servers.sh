#!/usr/bin/env bash
# with-test-servers: runs a command with the suite's private servers, as scripts/test.sh
# runs the suite, and stops them after it; for running some of the tests by hand.
# Usage: scripts/with-test-servers.sh COMMAND [ARGUMENT...]
#   e.g. scripts/with-test-servers.sh ctest --test-dir build-test -R Wayland
# Its exit status is the command's.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/weston.sh"
source "$root/scripts/lib/wine.sh"
source "$root/scripts/lib/test-servers.sh"
source "$root/scripts/lib/sdl2-compat.sh"

# The command's own arguments are its own: only a first --help is this script's.
[[ ${1:-} != -h && ${1:-} != --help ]] || answer_help "$1"
[ $# -gt 0 ] || refuse_arguments "takes a command to run"
[[ $1 != -* ]] || refuse_arguments "no option '$1'"
# The Sdl2Compat platforms' libraries (built once, the first time).
export_sdl2_compat || exit 1
# The Windows cases run the demo built for wine: built here, so that they run this checkout's
# (its libraries once, as in scripts/test.sh). Without wine they skip, saying why.
if wine_loader >/dev/null; then
    "$root/scripts/build-windows.sh" >/dev/null || exit 1
fi
trap stop_test_servers EXIT
start_test_servers || exit 1
echo "Private servers: X11 $TESSOLUME_X11_DISPLAY, X11 without GLX $TESSOLUME_NO_GLX_DISPLAY," \
    "weston $TESSOLUME_WAYLAND_SOCKET (XWayland $TESSOLUME_XWAYLAND_DISPLAY)" >&2
# The cases of these platforms must run, as in scripts/test.sh.
export TESSOLUME_SUITE_SET_UP=main
"$@"
