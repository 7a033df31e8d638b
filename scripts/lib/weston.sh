# weston: starts and stops a private, nested Wayland compositor for the tests; sourced,
# not run, after xvfb.sh. weston runs with its X11 backend in an Xvfb server of its own
# (its headless backend has no seat, and SDL 2.26 crashes in SDL_Init without one), with
# XWayland for X11 clients, on a socket name and runtime folder no other run shares.
#
# Exports what the tests read: TESSOLUME_WAYLAND_SOCKET and TESSOLUME_WAYLAND_RUNTIME_DIR
# (for Wayland clients), TESSOLUME_XWAYLAND_DISPLAY (for X11 clients under weston) and
# TESSOLUME_WESTON_X_DISPLAY (the server weston's window is on, where input goes in).

# The output's size; the Xvfb around it is larger, so that the pointer can leave weston's
# window: its x11 backend places the pointer only when it enters.
WESTON_WIDTH=1024
WESTON_HEIGHT=768

start_private_weston() {
    local x_display log
    WESTON_RUNTIME_DIR=$(mktemp -d)
    chmod 0700 "$WESTON_RUNTIME_DIR"
    start_xvfb $((WESTON_WIDTH + 64))x$((WESTON_HEIGHT + 64)) || { stop_private_weston; return 1; }
    WESTON_XVFB_PID=$STARTED_XVFB_PID
    x_display=$STARTED_XVFB_DISPLAY

    local socket="tessolume-$$-${x_display#:}"
    log="$WESTON_RUNTIME_DIR/weston.log"
    # No animations: a closed window leaves the screen at once, and nothing moves but
    # what the tests do. No panel either, whose clock would change the screen.
    cat >"$WESTON_RUNTIME_DIR/weston.ini" <<EOF
[shell]
animation=none
close-animation=none
startup-animation=none
focus-animation=none
panel-position=none
EOF
    # --debug lets weston-screenshooter read the output. --idle-time=0: once idle (after
    # 5 minutes by default) weston blanks its output, and a screenshot then never returns.
    DISPLAY=$x_display XDG_RUNTIME_DIR=$WESTON_RUNTIME_DIR WAYLAND_DISPLAY= \
        weston --backend=x11-backend.so --socket="$socket" --width=$WESTON_WIDTH \
        --height=$WESTON_HEIGHT --use-pixman --config="$WESTON_RUNTIME_DIR/weston.ini" \
        --idle-time=0 --debug --xwayland --log="$log" >/dev/null 2>&1 &
    WESTON_PID=$!
    # Ready once it listens both for Wayland clients and, through XWayland, for X ones.
    local xwayland=""
    for _ in $(seq 600); do
        kill -0 "$WESTON_PID" 2>/dev/null || break
        xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null)
        [ -S "$WESTON_RUNTIME_DIR/$socket" ] && [ -n "$xwayland" ] &&
            DISPLAY=$x_display xwininfo -root -children 2>/dev/null |
            grep -q '"Weston Compositor' && break
        xwayland=""
        sleep 0.1
    done
    if [ -z "$xwayland" ]; then
        echo "weston did not start:" >&2
        [ -e "$log" ] && tail -n 20 "$log" >&2
        stop_private_weston
        return 1
    fi
    # Out of weston's window and back in, so that weston knows where the pointer is.
    DISPLAY=$x_display xdotool mousemove $((WESTON_WIDTH + 32)) $((WESTON_HEIGHT + 32)) \
        sleep 0.2 mousemove 1 1 sleep 0.2
    # The tests read weston's screen through weston-screenshooter: check that it works.
    (cd "$WESTON_RUNTIME_DIR" && DISPLAY= XDG_RUNTIME_DIR=$WESTON_RUNTIME_DIR \
        WAYLAND_DISPLAY=$socket timeout -k 5 60 weston-screenshooter) &&
        rm "$WESTON_RUNTIME_DIR"/wayland-screenshot*.png ||
        { echo "weston-screenshooter failed" >&2; stop_private_weston; return 1; }
    export TESSOLUME_WAYLAND_SOCKET=$socket
    export TESSOLUME_WAYLAND_RUNTIME_DIR=$WESTON_RUNTIME_DIR
    export TESSOLUME_XWAYLAND_DISPLAY=$xwayland
    export TESSOLUME_WESTON_X_DISPLAY=$x_display
}

stop_private_weston() {
    stop_server "${WESTON_PID:-}"
    stop_server "${WESTON_XVFB_PID:-}"
    WESTON_PID= WESTON_XVFB_PID=
    if [ -n "${WESTON_RUNTIME_DIR:-}" ]; then
        rm -rf "$WESTON_RUNTIME_DIR"
        WESTON_RUNTIME_DIR=
    fi
}
