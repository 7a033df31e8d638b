#!/usr/bin/env bash
# big-endian-suite: the suite's s390x cases, inside the multiarch Debian root that
# scripts/test-big-endian.sh keeps; not meant to be run elsewhere.
# Usage: scripts/big-endian-suite.sh --install   (with the network: packages, X server)
#        scripts/big-endian-suite.sh             (builds and tests)
# The loader and pure tests are cross-built for s390x and run under qemu on SDL's offscreen
# driver. The demo's own cases run the s390x demo under qemu on a big-endian Xvfb, itself
# the s390x build under qemu: Mesa's software X11 presentation writes pixels in the
# client's byte order whatever the server's, so a big-endian client needs a big-endian
# server. Their amd64 reference runs on an ordinary Xvfb beside it.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
source "$root/scripts/xvfb.sh"
# The s390x Xvfb and its keymap compiler, unpacked here: both are Multi-Arch: foreign, so
# they cannot be installed beside the amd64 ones the reference server needs.
s390x_xserver=/opt/s390x-xserver

# The packages, and the s390x X server unpacked beside the amd64 one.
install_into_root() {
    set -e
    dpkg --print-foreign-architectures | grep -qx s390x || dpkg --add-architecture s390x
    apt-get update -q
    apt-get upgrade -y -q
    "$root/scripts/install-packages.sh" "${BIG_ENDIAN_PACKAGES[@]}"
    local server_packages=(xvfb:s390x x11-xkb-utils:s390x) server_libraries downloads package
    mapfile -t server_libraries < <(apt-cache depends --no-recommends --no-suggests \
        --no-conflicts --no-breaks --no-replaces --no-enhances "${server_packages[@]}" |
        awk '$1 == "Depends:" && $2 ~ /^lib/ { print $2 }' | sort -u)
    "$root/scripts/install-packages.sh" "${server_libraries[@]}"
    downloads=$(mktemp -d)
    chown _apt "$downloads" # apt fetches as its own user
    (cd "$downloads" && apt-get download -q "${server_packages[@]}")
    rm -rf "$s390x_xserver"
    for package in "$downloads"/*.deb; do
        dpkg -x "$package" "$s390x_xserver"
    done
    rm -rf "$downloads"
}

if [ "${1:-}" = --install ]; then
    log=/var/log/tessolume-big-endian-install.log
    echo "Installing the packages into the root (log: $log there)"
    # Not in a condition, where bash would ignore the function's set -e.
    (install_into_root) >"$log" 2>&1
    status=$?
    [ $status -eq 0 ] || { tail -n 30 "$log" >&2; echo "Installing failed" >&2; }
    exit $status
elif [ -n "${1:-}" ]; then
    echo "usage: $0 [--install]" >&2
    exit 2
fi

source "$root/scripts/suite.sh"
host_build="$root/build-host"
s390x_build="$root/build-s390x"
echo "== Building $host_build (the harness, amd64) and $s390x_build (the demo and its tests, s390x)"
check "amd64 build" configure_and_build "$root" "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_BENCHMARKS=OFF -DTESSOLUME_POWERPC_TESTS=OFF
check "s390x build" configure_and_build "$root/tests/s390x" "$s390x_build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOLUME_SOURCE_DIR="$root" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/s390x-linux-gnu.cmake"
check_build_logs "$host_build/build.log" "$s390x_build/build.log"

# The s390x Xvfb runs xkbcomp through the shell to compile its keymap, and reads the
# result in its own byte order: in a mount namespace of its own, /usr/bin/xkbcomp is the
# s390x one under qemu.
xkbcomp_under_qemu="$s390x_build/xkbcomp-under-qemu"
cat >"$xkbcomp_under_qemu" <<EOF_WRAPPER
#!/bin/sh
exec qemu-s390x-static -L / $s390x_xserver/usr/bin/xkbcomp "\$@"
EOF_WRAPPER
chmod +x "$xkbcomp_under_qemu"
s390x_xvfb() {
    exec unshare --mount --propagation unchanged -- sh -c \
        'mount --bind "$0" /usr/bin/xkbcomp && server=$1 && shift &&
         exec qemu-s390x-static -L / "$server/usr/bin/Xvfb" "$@"' \
        "$xkbcomp_under_qemu" "$s390x_xserver" "$@"
}

big_endian_xvfb_pid=
stop_big_endian_xvfb() {
    stop_server "$big_endian_xvfb_pid"
    big_endian_xvfb_pid=
}
start_private_xvfb || exit 1
trap 'stop_big_endian_xvfb; stop_private_xvfb' EXIT
start_xvfb 1024x768 s390x_xvfb || exit 1
big_endian_xvfb_pid=$STARTED_XVFB_PID
export TESSOLUME_BIG_ENDIAN_DISPLAY=$STARTED_XVFB_DISPLAY
echo "Testing on the big-endian X server $TESSOLUME_BIG_ENDIAN_DISPLAY" \
    "($(DISPLAY=$TESSOLUME_BIG_ENDIAN_DISPLAY xdpyinfo | grep -o 'image byte order: *[A-Za-z]*' |
        tr -s ' ')), against amd64 on $TESSOLUME_X11_DISPLAY"

step_passed "s390x build" && run_suite "s390x loader and pure tests" "$s390x_build"
if step_passed "amd64 build" && step_passed "s390x build"; then
    export TESSOLUME_S390X_DEMO="$s390x_build/tessolume/tessolume"
    export TESSOLUME_S390X_SYSROOT=/
    export TESSOLUME_SCREENSHOT_DIR="$root/build-screenshots"
    rm -rf "$TESSOLUME_SCREENSHOT_DIR"
    mkdir -p "$TESSOLUME_SCREENSHOT_DIR"
    run_suite "the demo's cases on s390x" "$host_build" -L big-endian
fi
stop_big_endian_xvfb
stop_private_xvfb

check_for_leftovers
summarise
