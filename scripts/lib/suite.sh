# suite: the bookkeeping of a test run (its steps, their counts, the processes it left
# behind and the closing summary); sourced, not run.

# Every process this run starts inherits the mark, so one left running can be found.
export TESSOLUME_TEST_RUN="$$-$(date +%s%N)"
passed=0
failed=0
skipped=0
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

# True when the step named $1 has run and passed.
step_passed() {
    printf '%s\n' "${summaries[@]}" | grep -qxF "$1: passed"
}

# Configures the CMake project in $1 into the build folder $2 with the cache settings that
# follow, with warnings as errors, and builds it, its log in $2/build.log.
configure_and_build() {
    local source=$1 build=$2
    shift 2
    mkdir -p "$build"
    cmake -S "$source" -B "$build" "$@" -DTESSOLUME_WERROR=ON >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log"; return 1; }
    cmake --build "$build" -j"$(nproc)" -- --no-print-directory >"$build/build.log" 2>&1 ||
        { cat "$build/build.log"; return 1; }
}

# A compiler's warning fails its build through -Werror; the linker's own warnings (which
# -Werror does not reach) fail the run here.
check_build_logs() {
    local log
    for log in "$@"; do
        if grep -i 'warning' "$log" 2>/dev/null; then
            failed=$((failed + 1))
            summaries+=("warnings in $log: FAILED")
        fi
    done
}

# Runs one build's tests through ctest (the arguments after the build folder select them)
# and adds its counts to the totals.
run_suite() {
    local name=$1 build=$2 output
    shift 2
    echo "== $name"
    output="$build/ctest-output.txt"
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee "$output"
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
    # ctest counts a skipped case as passed; here it is counted, and named, apart.
    local skips
    skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$output")
    passed=$((passed + total - failures - skips))
    failed=$((failed + failures))
    skipped=$((skipped + skips))
    [ "$skips" -gt 0 ] && summary+=", $skips skipped"
    summaries+=("$name: $summary")
    # The cases of a platform this run should have set up fail rather than skip; the
    # summary names each such platform and why, with its count of cases.
    local missing found reason
    found="the [A-Za-z0-9]+ platform is missing from this run's set-up: .* is not"
    found+=" (set|installed)\)"
    reason='s/: no [A-Za-z0-9]+ platform set up for the tests \((.*)\)$/ (\1)/'
    while read -r missing; do
        [ -n "$missing" ] && summaries+=("$name: FAILED, $missing")
    done < <(grep -oE "$found" "$output" | sed -E "$reason" | sort | uniq -c |
        sed -E 's/^ *([0-9]+) (.*)/\2, in \1 cases/')
}

# Fails the run for anything still carrying its mark: it outlived the test that started it.
check_for_leftovers() {
    local environ pid leftovers=()
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] && continue
        if { tr '\0' '\n' <"$environ"; } 2>/dev/null |
            grep -qx "TESSOLUME_TEST_RUN=$TESSOLUME_TEST_RUN"; then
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
}

# Prints each step's outcome and the totals; true when nothing failed.
summarise() {
    echo "== Summary"
    printf '%s\n' "${summaries[@]}"
    echo "$passed passed, $failed failed$([ "$skipped" -gt 0 ] && echo ", $skipped skipped")"
    [ "$failed" -eq 0 ]
}
