# xvfb: starts and stops a private Xvfb server; sourced, not run.

# Starts Xvfb with a screen of $1 (such as 1024x768) on a free display and sets
# STARTED_XVFB_DISPLAY and STARTED_XVFB_PID. The words after the size, if any, are the
# command that runs the server in place of Xvfb itself, with any options of its own.
# -noreset: by default an X server resets when its last client leaves, and refuses a client
# that connects meanwhile; between two tests there is often no client at all.
start_xvfb() {
    local display_file size=$1 server=("${@:2}")
    [ ${#server[@]} -eq 0 ] && server=(Xvfb)
    display_file=$(mktemp)
    "${server[@]}" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
        3>"$display_file" >/dev/null 2>&1 &
    STARTED_XVFB_PID=$!
    for _ in $(seq 600); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        echo "Xvfb did not start" >&2
        kill "$STARTED_XVFB_PID" 2>/dev/null || true
        rm -f "$display_file"
        return 1
    fi
    STARTED_XVFB_DISPLAY=":$(cat "$display_file")"
    rm -f "$display_file"
}

# Starts the private Xvfb, exports TESSOLUME_X11_DISPLAY and sets XVFB_PID.
start_private_xvfb() {
    start_xvfb 1024x768 || return 1
    XVFB_PID=$STARTED_XVFB_PID
    export TESSOLUME_X11_DISPLAY=$STARTED_XVFB_DISPLAY
}

# Stops the server this shell started with pid $1 (an X server, weston), if there is one.
stop_server() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

stop_private_xvfb() {
    stop_server "${XVFB_PID:-}"
    XVFB_PID=
}
