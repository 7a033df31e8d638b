#!/usr/bin/env bash
# fuzz: feeds the texture loader (tests/fuzz_texture.cpp) generated image files for SECONDS
# (default 900) with clang's libFuzzer, against SDL2_image built with coverage from Debian's
# own source package, under AddressSanitizer and UndefinedBehaviorSanitizer. It runs in fork
# mode, so that one fault does not end the run, and ends with the executions, their rate,
# the coverage and each fault found, replayed for its stack and classified: the program's
# when it stops in src/ or in the fuzz target's own checks, or when a load outlasts the
# decode's time budget with no library frame on top of the stack; else a library's. The
# library faults known already (tests/fuzz-known-faults.txt) are counted, not shown, and its
# known leaks are not even reported, so that they do not crowd out the rest.
# Usage: scripts/fuzz.sh [SECONDS]
#        scripts/fuzz.sh --self-test   (puts a fault of each kind into a scratch copy of the
#                                       sources and fails unless each is the program's)
# SDL2_image is built once, in ~/.cache/tessolume (its key names its version and clang's);
# the corpus, this run's findings and each one's replay stay in build-fuzz/. Exits non-zero
# if the program's own code faulted, or a fault was found that the known ones do not name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
[ $# -le 1 ] || refuse_arguments "takes one argument at most, not '$*'"
self_test=false seconds=900
case "${1:-}" in
--self-test) self_test=true ;;
'') ;;
*) [[ $1 =~ ^[0-9]+$ ]] || refuse_arguments "no argument '$1'"; seconds=$1 ;;
esac
work="$root/build-fuzz"
processes=$(($(nproc) > 2 ? $(nproc) / 2 : 1))

source "$root/scripts/lib/packages.sh"
source "$root/scripts/lib/source-packages.sh"
"$root/scripts/lib/install-packages.sh" "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev \
    dpkg-dev libpng-dev libjpeg-dev libtiff-dev libwebp-dev
export CC=clang-14 CXX=clang++-14

# SDL2_image from the source of the version installed, instrumented for coverage, with the
# formats and libraries Debian's build has (and no dynamic loading of them); static, as the
# sanitizers' runtime is the fuzz target's. The sanitizers are the sanitizer build's.
image_version=$(dpkg-query -W -f='${Version}' libsdl2-image-dev)
cache="$(cache_root)/fuzz-sdl2-image-$image_version-clang-14"
# Fills the folder $1 with it, in $1/install.
build_fuzz_image_library() {
    local folder=$1
    echo "Building SDL2_image $image_version with coverage (once)"
    fetch_source_package libsdl2-image "$image_version" "$folder" || return 1
    local flags="-fsanitize=fuzzer-no-link -fsanitize=address,undefined -fno-sanitize-recover=all"
    flags+=" -fno-omit-frame-pointer"
    if ! { cmake -S "$SOURCE_TREE" -B "$folder/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$folder/install" \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TIF=ON -DSDL2IMAGE_WEBP=ON -DBUILD_SHARED_LIBS=OFF &&
        cmake --build "$folder/build" -j"$(nproc)" && cmake --install "$folder/build"; } \
        >"$folder/build.log" 2>&1; then
        tail -n 30 "$folder/build.log" >&2
        return 1
    fi
}
cache_folder_once "$cache" "SDL2_image with coverage" build_fuzz_image_library || exit 1

# The decode's base time budget, the demo's own (under src/), which a small picture gets. A load
# is slow past twice that: reading the file and the upload get as long again.
budget=$(grep -rhoE 'DECODE_BASE_SECONDS *= *[0-9]+' --include="*.h" "$root"/src | grep -oE '[0-9]+$' |
    head -n 1) || true
if [ -z "$budget" ]; then
    budget=5
    echo "No DECODE_BASE_SECONDS = N under src/: taking a decode's budget as $budget s"
fi
load_limit=$((budget * 2))

# The fuzz target of the sources in $1, built by the project's CMakeLists into $2.
build_target() {
    local tree=$1 build=$2
    mkdir -p "$build"
    echo "Building the fuzz target in $build"
    if ! { cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOLUME_FUZZ=ON \
        -DTESSOLUME_FUZZ_IMAGE_PREFIX="$cache/install" -DTESSOLUME_TESTS=OFF \
        -DTESSOLUME_BENCHMARKS=OFF -DTESSOLUME_WERROR=ON &&
        cmake --build "$build" -j"$(nproc)" --target fuzz_texture; } >"$build/build.log" 2>&1; then
        tail -n 30 "$build/build.log" >&2
        return 1
    fi
}

# Full stacks for each allocation, as the known leaks are told by a frame inside a library
# built without frame pointers.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:fast_unwind_on_malloc=0"
mkdir -p "$work"
grep -E '^leak:' "$root/tests/fuzz-known-faults.txt" >"$work/known-leaks.supp" || true
export LSAN_OPTIONS="suppressions=$work/known-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true

# Fuzzes with the target built in $1 for $3 seconds, in the run folder $2: its corpus (to
# start with, the suite's hostile PNG files and the shipped crate, and unless $4 is "pictures",
# the regression corpus), its findings, its log, and a TMPDIR for the jobs' scratch
# folders, removed after the run.
fuzzer=
declare -A replay_logs=()
run_fuzzer() {
    local build=$1 run=$2 seconds=$3 seeds=${4:-all}
    rm -rf "$run/findings" "$run/tmp"
    mkdir -p "$run/corpus" "$run/findings" "$run/tmp"
    if [ "$seeds" = all ]; then
        find "$root/tests/fuzz-corpus" -maxdepth 1 -type f ! -name make-corpus.py \
            -exec cp -n -t "$run/corpus/" {} +
    fi
    cp -n -t "$run/corpus/" "$root"/tests/corpus/*.png "$root/data/crate1_diffuse.png"
    echo "Fuzzing the texture loader for $seconds s on $processes processes" \
        "(log: $run/fuzz.log)"
    # A group of its own, its fork mode's jobs included, which goes with this script however
    # it ends.
    (cd "$run" && TMPDIR="$run/tmp" exec setsid "$build/fuzz_texture" -fork="$processes" \
        -max_total_time="$seconds" -timeout="$load_limit" -report_slow_units="$load_limit" \
        -rss_limit_mb=3072 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$run/findings/" "$run/corpus") >"$run/fuzz.log" 2>&1 &
    fuzzer=$!
    wait "$fuzzer" || true
    fuzzer=
    rm -rf "$run/tmp"
}
stop_runs() {
    local group
    for group in $fuzzer "${!replay_logs[@]}"; do
        kill -KILL -- -"$group" 2>/dev/null || true
    done
}
trap stop_runs EXIT

# libFuzzer's last status line: "#N: cov: C ft: F corp: ... oom/timeout/crash: O/T/C time: Ss ...".
print_figures() {
    local last executions took
    last=$(grep -E '^#[0-9]+: cov: ' "$1/fuzz.log" | tail -n 1) ||
        { echo "libFuzzer never reported: see $1/fuzz.log"; return 1; }
    executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    took=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$last")
    echo "executions: $executions in $took s"
    echo "executions per second: $((executions / (took > 0 ? took : 1)))"
    echo "coverage: $(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+).*/\1 edges, \2 features/' <<<"$last")"
    echo "ooms/timeouts/crashes: $(sed -E 's/.* oom\/timeout\/crash: ([0-9\/]+).*/\1/' <<<"$last")"
}

# Each finding of the run folder $2 replayed once, by the target built in $1, with the run's
# limits, a few at a time, each in a group of its own; its output and exit status go to
# $2/replays/.
replay_findings() {
    local build=$1 run=$2 finding log
    rm -rf "$run/replays" "$run/tmp"
    mkdir -p "$run/replays" "$run/tmp"
    for finding in "$run"/findings/*; do
        [ -e "$finding" ] || continue
        while [ ${#replay_logs[@]} -ge "$processes" ]; do
            reap_replay
        done
        log="$run/replays/$(basename "$finding").log"
        # A hang guard only: libFuzzer reports a slow load itself, with its stack.
        TMPDIR="$run/tmp" setsid timeout -k 5 $((load_limit * 4 + 60)) "$build/fuzz_texture" \
            -timeout="$load_limit" -rss_limit_mb=3072 "$finding" >"$log" 2>&1 &
        replay_logs[$!]=$log
    done
    while [ ${#replay_logs[@]} -gt 0 ]; do
        reap_replay
    done
    rm -rf "$run/tmp"
}
reap_replay() {
    local pid status=0
    wait -n -p pid "${!replay_logs[@]}" || status=$?
    echo "$status" >"${replay_logs[$pid]}.status"
    unset "replay_logs[$pid]"
}

# The report's lines: the sanitizers' and libFuzzer's verdicts and the stacks.
report_lines() {
    grep -E 'ERROR: |SUMMARY: |runtime error|^ +#[0-9]+ ' "$1" || true
}

# A report as shown, indented: its verdicts, and its first stack from the frame $2 that it
# stops in (from the top where none is), without the build ids.
shown_report() {
    local report=$1 frame=$2
    [ -n "$report" ] || { echo "    (no report)"; return; }
    grep -vE '^ +#[0-9]+ ' <<<"$report" | sed 's/^/    /' || true
    if [ -n "$frame" ]; then
        grep -F -x -A 5 -- "$frame" <<<"$report" || true
    else
        grep -E '^ +#[0-9]+ ' <<<"$report" | head -n 8 || true
    fi | awk 'NR > 1 && /^ +#0 / { exit } { print }' |
        sed -E 's/ \(BuildId: [0-9a-f]+\)//; s/^/    /'
}

# The first frame of the first stack past the runtime's own: the sanitizers, the allocator,
# libFuzzer, and the C and C++ libraries' abort and signal machinery.
faulting_frame() {
    grep -E '^ +#[0-9]+ ' |
        grep -vE ' in (malloc|calloc|realloc|free|posix_memalign|aligned_alloc|memalign) ' |
        grep -vE ' in (operator new|operator delete|__interceptor_|__asan|__ubsan|__lsan)' |
        grep -vE ' in (__sanitizer|fuzzer::|raise |abort |gsignal |__pthread_kill|pthread_kill )' |
        grep -vE '\(/[^ ]*/(libc|libstdc\+\+|libgcc_s|libm|ld-linux-[^ /]*)\.so[^ ]*\)' |
        head -n 1 || true
}

# A known library fault: a line "FUNCTION: TEXT" of the known-faults list names the function
# the finding stops in and a text of its report.
is_known() {
    local report=$1 frame=$2 function text
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*(#|$|leak:) ]] && continue
        function=${line%%: *} text=${line#*: }
        if [[ $frame =~ \ in\ ${function}[\ \(] ]] && grep -qF -- "$text" <<<"$report"; then
            return 0
        fi
    done <"$root/tests/fuzz-known-faults.txt"
    return 1
}

# Classifies each replay of the run folder $1 against the sources in $2, prints the faults
# (only the first of the program's where $3 is "first") and the counts, and writes each
# finding's name, verdict and its report's first verdict line to $1/verdicts. True when no
# fault is the program's or new.
classify_findings() {
    local run=$1 tree=$2 shown=${3:-all} finding log status report frame verdict
    local program=0 unknown=0 known=0 unreproduced=0 total=0
    : >"$run/verdicts"
    for finding in "$run"/findings/*; do
        [ -e "$finding" ] || continue
        total=$((total + 1))
        log="$run/replays/$(basename "$finding").log"
        status=$(cat "$log.status")
        report=$(report_lines "$log")
        frame=$(faulting_frame <<<"$report")
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            verdict=HUNG # past libFuzzer's own bound: nothing to tell whose it is
            unknown=$((unknown + 1))
        elif [ "$status" -eq 0 ] && [ -z "$report" ]; then
            # Fast enough alone, or a fault of an earlier input in the same process.
            verdict="NOT REPRODUCED"
            unreproduced=$((unreproduced + 1))
        elif [[ $frame == *" $tree/src/"* || $frame == *" $tree/tests/fuzz_texture.cpp:"* ]]; then
            verdict=PROGRAM
            program=$((program + 1))
        elif is_known "$report" "$frame"; then
            verdict=KNOWN
            known=$((known + 1))
        else
            verdict=LIBRARY
            unknown=$((unknown + 1))
        fi
        echo "$(basename "$finding")|$verdict|$(grep -m 1 -E 'ERROR: |runtime error' \
            <<<"$report" || true)" >>"$run/verdicts"
        case $verdict in
        KNOWN) ;;
        "NOT REPRODUCED") echo "NOT REPRODUCED: $finding (replay: $log)" ;;
        PROGRAM) if [ "$shown" = all ] || [ "$program" -eq 1 ]; then
            echo "PROGRAM: $finding (replay: $log)"
            shown_report "$report" "$frame"
        fi ;;
        *)
            echo "$verdict: $finding (replay: $log, status $status)"
            shown_report "$report" "$frame"
            ;;
        esac
    done
    echo "$program in the program, $unknown new in libraries, $known known library faults," \
        "$unreproduced not reproduced; $total findings this run"
    [ "$program" -eq 0 ] && [ "$unknown" -eq 0 ]
}

# One run with the target built in $2 from the sources in $1, in the run folder $3, for $4
# seconds: fuzz (from the seeds $6 names), replay, classify (showing the program's faults
# as $5 says).
fuzz_and_report() {
    local tree=$1 build=$2 run=$3 seconds=$4 shown=${5:-all} seeds=${6:-all}
    run_fuzzer "$build" "$run" "$seconds" "$seeds"
    echo "== Figures"
    print_figures "$run" || return 1
    echo "== Findings"
    replay_findings "$build" "$run"
    classify_findings "$run" "$tree" "$shown"
}

if ! $self_test; then
    build_target "$root" "$work/build" || exit 1
    fuzz_and_report "$root" "$work/build" "$work" "$seconds"
    exit
fi

# The self-test: a scratch copy of the sources with a fault of each kind put into the GL
# side of the texture loader, past the decoders, each chosen by TESSOLUME_FUZZ_FAULT: the
# fuzz target's check of the unpack alignment fails, a row is read one byte past its end,
# the load never ends. Each run starts from the pictures alone, not from the hostile files
# that are slow to decode, and must find its fault and file every finding as the program's,
# with the sign of its kind; a slow unit (an input past the time limit that libFuzzer's
# timeout did not catch in time, as on a loaded machine) is shown but not judged.
self_test_faults() {
    cat <<'EOF_FAULTS'

// Faults for scripts/fuzz.sh --self-test, one chosen by TESSOLUME_FUZZ_FAULT.
GLuint createTextureFromSurface(const SDL_Surface *surface, const char *name) {
    const GLuint texture = createTextureFromSurfaceWithoutFaults(surface, name);
    const char *fault = SDL_getenv("TESSOLUME_FUZZ_FAULT");
    if (texture && fault && SDL_strcmp(fault, "check") == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    } else if (texture && fault && SDL_strcmp(fault, "overread") == 0) {
        const int rowBytes = surface->w * surface->format->BytesPerPixel;
        Uint8 *row = new Uint8[rowBytes];
        SDL_memcpy(row, surface->pixels, rowBytes);
        volatile Uint8 pastTheRow = row[rowBytes];
        (void)pastTheRow;
        delete[] row;
    } else if (texture && fault && SDL_strcmp(fault, "loop") == 0) {
        for (volatile unsigned spins = 0;; spins = spins + 1) {
        }
    }
    return texture;
}
EOF_FAULTS
}
# Where each fault shows: the target's abort, AddressSanitizer's report, libFuzzer's timeout.
declare -A fault_signs=([check]='libFuzzer: deadly signal' [overread]='heap-buffer-overflow'
    [loop]='libFuzzer: timeout')

scratch="$work/self-test"
tree="$scratch/tree"
echo "== Self-test in $scratch"
rm -rf "$scratch"
mkdir -p "$tree"
# The project's files as they stand, committed or not.
git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - -cf - | tar -C "$tree" -xf -
# The faults go in by the function's name: the original is renamed, and a function of the
# old name that calls it and then faults is added at the end.
texture="$tree/src/texture.cpp"
definition='^GLuint createTextureFromSurface\('
[ "$(grep -cE "$definition" "$texture")" -eq 1 ] ||
    { echo "No one definition of createTextureFromSurface in src/texture.cpp" >&2; exit 1; }
sed -i -E "s/$definition/static GLuint createTextureFromSurfaceWithoutFaults(/" "$texture"
self_test_faults >>"$texture"
build_target "$tree" "$scratch/build" || exit 1

passed=0 failed=0
for fault in check overread loop; do
    echo "== Fault: $fault"
    run="$scratch/$fault"
    TESSOLUME_FUZZ_FAULT=$fault fuzz_and_report "$tree" "$scratch/build" "$run" \
        $((load_limit * 3)) first pictures || true
    grep -v '^slow-unit-' "$run/verdicts" >"$run/judged" || true
    found=$(grep -c '' "$run/judged" || true)
    if [ "$found" -gt 0 ] && ! grep -qv '^[^|]*|PROGRAM|' "$run/judged" &&
        ! grep -qvF "${fault_signs[$fault]}" "$run/judged"; then
        echo "$fault: each of $found findings is the program's (${fault_signs[$fault]})"
        passed=$((passed + 1))
    else
        echo "$fault: FAILED: $found findings, not all the program's with" \
            "'${fault_signs[$fault]}' (see $run/verdicts)"
        failed=$((failed + 1))
    fi
done
echo "self-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
