#!/usr/bin/env bash
# foreign-cpus-suite: the suite's cases on s390x and arm64, inside the multiarch Debian root
# that scripts/test-foreign-cpus.sh keeps; not meant to be run elsewhere.
# Usage: scripts/lib/foreign-cpus-suite.sh --install   (with the network: packages, X server)
#        scripts/lib/foreign-cpus-suite.sh             (builds and tests)
# The loader and pure tests are cross-built for each CPU and run under qemu on SDL's
# offscreen driver; on arm64 the whole project with all its tests is built, as on an arm64
# machine. The demo's own cases run the foreign demo under qemu. The s390x one runs on a
# big-endian Xvfb, itself the s390x build under qemu: Mesa's software X11 presentation
# writes pixels in the client's byte order whatever the server's, so a big-endian client
# needs a big-endian server. The arm64 one, and the amd64 reference, run on an ordinary
# Xvfb beside it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
[ $# -le 1 ] || refuse_arguments "takes one argument at most, not '$*'"
source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/xvfb.sh"
# The s390x Xvfb and its keymap compiler, unpacked here: both are Multi-Arch: foreign, so
# they cannot be installed beside the amd64 ones the reference server needs.
s390x_xserver=/opt/s390x-xserver

# The packages, and the s390x X server unpacked beside the amd64 one.
install_into_root() {
    set -e
    local cpu
    for cpu in s390x arm64; do
        dpkg --print-foreign-architectures | grep -qx $cpu || dpkg --add-architecture $cpu
    done
    apt-get update -q
    apt-get upgrade -y -q
    "$root/scripts/lib/install-packages.sh" "${FOREIGN_CPU_PACKAGES[@]}"
    local server_packages=(xvfb:s390x x11-xkb-utils:s390x) server_libraries downloads package
    mapfile -t server_libraries < <(apt-cache depends --no-recommends --no-suggests \
        --no-conflicts --no-breaks --no-replaces --no-enhances "${server_packages[@]}" |
        awk '$1 == "Depends:" && $2 ~ /^lib/ { print $2 }' | sort -u)
    "$root/scripts/lib/install-packages.sh" "${server_libraries[@]}"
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
    log=/var/log/tessolume-foreign-cpus-install.log
    echo "Installing the packages into the root (log: $log)"
    # Not in a condition, where bash would ignore the function's set -e.
    (install_into_root) >"$log" 2>&1
    status=$?
    [ $status -eq 0 ] || { tail -n 30 "$log" >&2; echo "Installing failed" >&2; }
    exit $status
elif [ -n "${1:-}" ]; then
    refuse_arguments "no argument '$1'"
fi

source "$root/scripts/lib/suite.sh"
host_build="$root/build-host"
s390x_build="$root/build-s390x"
arm64_build="$root/build-arm64"
echo "== Building $host_build (the harness, amd64), $s390x_build (the demo and its loader" \
    "tests, s390x) and $arm64_build (everything, arm64)"
check "amd64 build" configure_and_build "$root" "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_BENCHMARKS=OFF -DTESSOLUME_POWERPC_TESTS=OFF
check "s390x build" configure_and_build "$root/tests/s390x" "$s390x_build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOLUME_SOURCE_DIR="$root" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/s390x-linux-gnu.cmake"
check "arm64 build" configure_and_build "$root" "$arm64_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_BENCHMARKS=OFF -DTESSOLUME_POWERPC_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
echo "The arm64 build's last lines:"
tail -n 4 "$arm64_build/build.log"
check_build_logs "$host_build/build.log" "$s390x_build/build.log" "$arm64_build/build.log"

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
# The arm64 build's own tests but those that start the demo, which run below.
step_passed "arm64 build" &&
    run_suite "arm64 loader and pure tests" "$arm64_build" -LE '^(main|foreign-cpus)$'
if step_passed "amd64 build" && step_passed "s390x build" && step_passed "arm64 build"; then
    export TESSOLUME_FOREIGN_SYSROOT=/
    export TESSOLUME_S390X_DEMO="$s390x_build/tessolume/tessolume"
    export TESSOLUME_S390X_SHIM="$s390x_build/libpreload_shim.so"
    export TESSOLUME_ARM64_DEMO="$arm64_build/tessolume"
    export TESSOLUME_ARM64_SHIM="$arm64_build/tests/libpreload_shim.so"
    export TESSOLUME_SCREENSHOT_DIR="$root/build-screenshots"
    export TESSOLUME_SUITE_SET_UP=foreign-cpus
    rm -rf "$TESSOLUME_SCREENSHOT_DIR"
    mkdir -p "$TESSOLUME_SCREENSHOT_DIR"
    run_suite "the demo's cases on s390x and arm64" "$host_build" -L foreign-cpus
fi
stop_big_endian_xvfb
stop_private_xvfb

check_for_leftovers
summarise
