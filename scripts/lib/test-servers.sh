# test-servers: starts and stops the private servers the suite runs the demo on; sourced,
# not run, after xvfb.sh, weston.sh and wine.sh. The tests use these servers only, through
# the variables listed in tests/harness/test_variables.h.

# Starts a private Xvfb (TESSOLUME_X11_DISPLAY), one without the GLX extension
# (TESSOLUME_NO_GLX_DISPLAY), a private weston with XWayland (see weston.sh) and, on the
# private Xvfb, a pristine wine prefix for the Windows platform (see wine.sh). One that
# does not start is named and left out, and the status is then 1: a run goes on with the
# others, and the tests of the platforms it lacks fail.
start_test_servers() {
    local status=0
    start_private_xvfb || status=1
    if start_xvfb 1024x768 Xvfb -extension GLX; then
        NO_GLX_XVFB_PID=$STARTED_XVFB_PID
        export TESSOLUME_NO_GLX_DISPLAY=$STARTED_XVFB_DISPLAY
    else
        status=1
    fi
    start_private_weston || status=1
    if [ -n "${TESSOLUME_X11_DISPLAY:-}" ]; then
        start_wine_prefix "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)" || status=1
    fi
    return $status
}

stop_test_servers() {
    stop_wine_prefix
    stop_private_weston
    stop_server "${NO_GLX_XVFB_PID:-}"
    NO_GLX_XVFB_PID=
    stop_private_xvfb
}
