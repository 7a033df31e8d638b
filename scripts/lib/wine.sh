# wine: sets up the tests' Windows platform: a pristine wine prefix, made once per run, that
# each Windows case copies for its demo, and the demo built for wine; sourced, not run,
# after xvfb.sh (the prefix is made on the private Xvfb).
#
# Exports what the tests read: TESSOLUME_WINE (the loader of 64-bit Windows programs),
# TESSOLUME_WINE_PREFIX and TESSOLUME_WINDOWS_DEMO (scripts/build-windows.sh's wine copy).

# The loader of 64-bit programs: Debian keeps it out of PATH.
wine_loader() {
    local loader
    for loader in /usr/lib/wine/wine64 "$(command -v wine64)"; do
        [ -n "$loader" ] && [ -x "$loader" ] && { echo "$loader"; return 0; }
    done
    return 1
}

# Runs wine's command that follows in the prefix $WINE_PRISTINE_PREFIX, bounded.
in_pristine_prefix() {
    WINEPREFIX=$WINE_PRISTINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
        DISPLAY=$TESSOLUME_X11_DISPLAY timeout 300 "$@"
}

# Makes the pristine prefix: wine's own set-up, without wine-mono and wine-gecko, and its
# windows unmanaged (closing a managed one waits two seconds for a window manager that the
# private Xvfb does not run). Its wineserver ends before the tests start.
start_wine_prefix() {
    local root=$1 loader
    if ! loader=$(wine_loader); then
        # packages.sh leaves wine out only where the release has none to install.
        echo "No wine64 here (Debian package wine64): the Windows cases skip" >&2
        return 0
    fi
    mkdir -p "$root/build-windows"
    WINE_PRISTINE_PREFIX=$(mktemp -d "$root/build-windows/wine-prefix.XXXXXX")
    local log="$WINE_PRISTINE_PREFIX.log"
    if ! { in_pristine_prefix "$loader" wineboot -i &&
        in_pristine_prefix "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
        in_pristine_prefix wineserver -w; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "Making the wine prefix $WINE_PRISTINE_PREFIX failed" >&2
        stop_wine_prefix
        return 1
    fi
    export TESSOLUME_WINE=$loader TESSOLUME_WINE_PREFIX=$WINE_PRISTINE_PREFIX
    local demo="$root/build-windows/wine/tessolume.exe"
    [ -e "$demo" ] && export TESSOLUME_WINDOWS_DEMO=$demo
    [ -e "$demo" ] || echo "No $demo: scripts/build-windows.sh builds it" >&2
}

stop_wine_prefix() {
    if [ -n "${WINE_PRISTINE_PREFIX:-}" ]; then
        in_pristine_prefix wineserver -k 2>/dev/null || true # none left is what is wanted
        in_pristine_prefix wineserver -w
        rm -rf "$WINE_PRISTINE_PREFIX" "$WINE_PRISTINE_PREFIX.log"
    fi
    WINE_PRISTINE_PREFIX=
}
