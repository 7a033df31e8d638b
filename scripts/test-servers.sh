# test-servers: starts and stops the private servers the suite runs the demo on; sourced,
# not run, after xvfb.sh and weston.sh. The tests use these servers only, through the
# variables listed in tests/harness/test_variables.h.

# Starts a private Xvfb (TESSOLUME_X11_DISPLAY), one without the GLX extension
# (TESSOLUME_NO_GLX_DISPLAY) and a private weston with XWayland (see weston.sh).
start_test_servers() {
    start_private_xvfb || return 1
    start_xvfb 1024x768 Xvfb -extension GLX || { stop_test_servers; return 1; }
    NO_GLX_XVFB_PID=$STARTED_XVFB_PID
    export TESSOLUME_NO_GLX_DISPLAY=$STARTED_XVFB_DISPLAY
    start_private_weston || { stop_test_servers; return 1; }
}

stop_test_servers() {
    stop_private_weston
    stop_server "${NO_GLX_XVFB_PID:-}"
    NO_GLX_XVFB_PID=
    stop_private_xvfb
}
