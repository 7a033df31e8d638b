#!/usr/bin/env bash
# test: installs what the tests need, builds everything warning-free and runs the whole
# suite through ctest on a private X server and a private Wayland compositor. Every step runs even when an earlier one
# fails; the end sums them up in one line and the exit status says whether all passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
source "$root/scripts/xvfb.sh"
source "$root/scripts/weston.sh"

"$root/scripts/install-packages.sh" "${TEST_PACKAGES[@]}" || exit 1

# Every process this run starts inherits the mark, so one left running can be found.
export TESSOLUME_TEST_RUN="$$-$(date +%s%N)"
passed=0
failed=0
summaries=()

# Runs one step that is a single check, counting it.
check() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        summaries+=("$name: passed")
    else
        failed=$((failed + 1))
        summaries+=("$name: FAILED")
    fi
}

# Runs one build's suite and adds its ctest counts to the totals.
run_suite() {
    local name=$1 build=$2 output
    echo "== $name"
    output="$build/ctest-output.txt"
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" 2>&1 | tee "$output"
    # ctest ends with "100% tests passed, 0 tests failed out of 76".
    local summary total failures
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$output" |
        tail -n 1)
    if [ -z "$summary" ]; then
        failed=$((failed + 1))
        summaries+=("$name: ctest did not run to the end")
        return
    fi
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    failures=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    passed=$((passed + total - failures))
    failed=$((failed + failures))
    summaries+=("$name: $summary")
}

# The plain build, and the same program and tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
build="$root/build-test"
asan_build="$root/build-asan"
configure_and_build() {
    cmake -S "$root" -B "$1" "${@:2}" -DTESSOLUME_WERROR=ON -DTESSOLUME_TESTS=ON >/dev/null &&
        cmake --build "$1" -j"$(nproc)" -- --no-print-directory >"$1/build.log" 2>&1 ||
        { cat "$1/build.log" 2>/dev/null; return 1; }
}
echo "== Building $build and $asan_build"
plain_built=yes asan_built=yes
check "plain build" configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSOLUME_POWERPC_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
[[ ${summaries[-1]} == *FAILED ]] && plain_built=no
check "sanitizer build" configure_and_build "$asan_build" -DCMAKE_BUILD_TYPE=Debug \
    -DTESSOLUME_SANITIZE=ON -DTESSOLUME_POWERPC_TESTS=OFF
[[ ${summaries[-1]} == *FAILED ]] && asan_built=no
# A compiler's or linker's warning fails the build through -Werror; the linker's own
# warnings (which -Werror does not reach) fail it here.
for log in "$build/build.log" "$asan_build/build.log"; do
    if grep -i 'warning' "$log" 2>/dev/null; then
        failed=$((failed + 1))
        summaries+=("warnings in $log: FAILED")
    fi
done

if [ $plain_built = yes ]; then
    echo "== Static checks"
    check "clang-tidy" "$root/scripts/static-checks.sh" clang-tidy "$build"
    check "cppcheck" "$root/scripts/static-checks.sh" cppcheck "$build"
fi

start_private_xvfb || exit 1
trap 'stop_private_weston; stop_private_xvfb' EXIT
start_private_weston || exit 1
echo "Testing on the private X server $DISPLAY and the private weston $TESSOLUME_WAYLAND_SOCKET" \
    "(XWayland $TESSOLUME_XWAYLAND_DISPLAY)"
[ $plain_built = yes ] && run_suite "plain build's suite" "$build"
[ $asan_built = yes ] && run_suite "sanitizer build's suite" "$asan_build"
stop_private_weston
stop_private_xvfb

# Anything still carrying this run's mark outlived the test that started it.
leftovers=()
for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "TESSOLUME_TEST_RUN=$TESSOLUME_TEST_RUN"; then
        # This script's own command substitutions carry the mark too; they have our pid
        # as parent and end with it.
        [ "$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null)" = $$ ] && continue
        leftovers+=("$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)")
    fi
done
if [ ${#leftovers[@]} -gt 0 ]; then
    failed=$((failed + 1))
    summaries+=("processes left running: FAILED")
    echo "== Processes the tests left running (now killed):"
    for leftover in "${leftovers[@]}"; do
        echo "    $leftover"
        kill -KILL "${leftover%% *}" 2>/dev/null
    done
fi

echo "== Summary"
printf '%s\n' "${summaries[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
