# xvfb: starts and stops a private Xvfb server; sourced, not run.

# Starts Xvfb on a free display, exports DISPLAY and sets XVFB_PID. -noreset: by default
# an X server resets when its last client leaves, and a client that connects meanwhile is
# refused; between two tests there is often no client at all.
start_private_xvfb() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        echo "Xvfb did not start" >&2
        rm -f "$display_file"
        return 1
    fi
    export DISPLAY=":$(cat "$display_file")"
    rm -f "$display_file"
}

stop_private_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}
