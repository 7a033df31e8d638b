#!/usr/bin/env bash
# private-server: starts one private server for a test that makes it fail, prints what the
# tests read of it, and stops it once its standard input closes (when the test is done with
# it, or has died). Usage: scripts/lib/private-server.sh xvfb|weston
#   xvfb    an Xvfb: TESSOLUME_X11_DISPLAY
#   weston  weston nested in an Xvfb of its own, with XWayland (see weston.sh)
# It prints one NAME=VALUE line for each variable, SERVER_PID=<pid> (the process to kill to
# lose the display: Xvfb, or weston, which takes XWayland with it) and then READY.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
[ $# -le 1 ] || refuse_arguments "takes one argument, not '$*'"
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/weston.sh"

case ${1:-} in
xvfb)
    start_private_xvfb || exit 1
    trap stop_private_xvfb EXIT
    echo "TESSOLUME_X11_DISPLAY=$TESSOLUME_X11_DISPLAY"
    echo "SERVER_PID=$XVFB_PID"
    ;;
weston)
    start_private_weston || exit 1
    trap stop_private_weston EXIT
    echo "TESSOLUME_WAYLAND_SOCKET=$TESSOLUME_WAYLAND_SOCKET"
    echo "TESSOLUME_WAYLAND_RUNTIME_DIR=$TESSOLUME_WAYLAND_RUNTIME_DIR"
    echo "TESSOLUME_XWAYLAND_DISPLAY=$TESSOLUME_XWAYLAND_DISPLAY"
    echo "TESSOLUME_WESTON_X_DISPLAY=$TESSOLUME_WESTON_X_DISPLAY"
    echo "SERVER_PID=$WESTON_PID"
    ;;
*) refuse_arguments "no server '${1:-}'" ;;
esac
echo READY
# Until the test closes our input; the server killed meanwhile is reaped by the trap.
while read -r _; do :; done
