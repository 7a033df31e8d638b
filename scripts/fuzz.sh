#!/usr/bin/env bash
# fuzz: feeds the texture loader (tests/fuzz_texture.cpp) generated image files for SECONDS
# (default 900) with clang's libFuzzer, against SDL2_image built with coverage from Debian's
# own source package, under AddressSanitizer and UndefinedBehaviorSanitizer. It runs in fork
# mode, so that one fault does not end the run, and ends with the executions, their rate,
# the coverage and each new fault with its stack, classified as the program's or a library's;
# the library faults known already (tests/fuzz-known-faults.txt) are counted, not shown, and
# its known leaks are not even reported, so that they do not crowd out the rest.
# Usage: scripts/fuzz.sh [SECONDS]
# SDL2_image is built once, in ~/.cache/tessolume (its key names its version and clang's);
# the run's corpus and findings stay in build-fuzz/. Exits non-zero if the program's own code
# faulted, or a fault was found that the known ones do not name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-900}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }
work="$root/build-fuzz"
jobs=$(($(nproc) > 2 ? $(nproc) / 2 : 1))

source "$root/scripts/packages.sh"
source "$root/scripts/source-packages.sh"
"$root/scripts/install-packages.sh" "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev dpkg-dev \
    libpng-dev libjpeg-dev libtiff-dev libwebp-dev
export CC=clang-14 CXX=clang++-14
# shellcheck disable=SC2054 # the commas are clang's
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

# SDL2_image from the source of the version installed, instrumented for coverage, with the
# formats and libraries Debian's build has (and no dynamic loading of them); static, as the
# sanitizers' runtime is the fuzz target's.
image_version=$(dpkg-query -W -f='${Version}' libsdl2-image-dev)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tessolume/fuzz-sdl2-image-$image_version-clang-14"
build_fuzz_image_library() {
    echo "Building SDL2_image $image_version with coverage in $cache"
    fetch_source_package libsdl2-image "$image_version" "$cache/source" || return 1
    local flags="-fsanitize=fuzzer-no-link ${sanitizers[*]}"
    if ! { cmake -S "$SOURCE_TREE" -B "$cache/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$cache/install" \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TIF=ON -DSDL2IMAGE_WEBP=ON -DBUILD_SHARED_LIBS=OFF &&
        cmake --build "$cache/build" -j"$(nproc)" && cmake --install "$cache/build"; } \
        >"$cache/build.log" 2>&1; then
        tail -n 30 "$cache/build.log" >&2
        return 1
    fi
}
build_once "$cache" build_fuzz_image_library || exit 1

# The fuzz target, and its replaying twin for the findings' stacks, on that SDL2_image.
mkdir -p "$work"
image_archive="$cache/install/lib/libSDL2_image.a"
read -ra stack_cflags <<<"$(pkg-config --cflags sdl2 glesv2)"
read -ra stack_libs <<<"$(pkg-config --libs sdl2 glesv2 libpng libjpeg libtiff-4 libwebp zlib)"
build_target() {
    local output=$1
    shift
    "$CXX" -std=c++17 "$@" "${sanitizers[@]}" -I"$root/src" -I"$root/tests/harness" \
        -I"$cache/install/include/SDL2" "${stack_cflags[@]}" "$root/tests/fuzz_texture.cpp" \
        "$root/tests/harness/offscreen_gl.cpp" "$root/src/texture.cpp" \
        "$root/src/channelmask.cpp" "$root/src/imageheader.cpp" "$image_archive" \
        "${stack_libs[@]}" -o "$output"
}
build_target "$work/fuzz_texture" -fsanitize=fuzzer -DTESSOLUME_LIBFUZZER
build_target "$work/replay_texture"

# Seeds: the regression corpus, the hostile files of the suite and the shipped crate.
mkdir -p "$work/corpus" "$work/findings"
cp -n "$root"/tests/fuzz-corpus/*[!y] "$root"/tests/corpus/*.png "$root/data/crate1_diffuse.png" \
    "$work/corpus/" 2>/dev/null || true
count_findings() { find "$work/findings" -type f | wc -l; }
before=$(count_findings)
grep -E '^leak:' "$root/tests/fuzz-known-faults.txt" >"$work/known-leaks.supp" || true
# Full stacks for each allocation, as the known leaks are told by a frame inside a library
# built without frame pointers.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$work/known-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
echo "Fuzzing the texture loader for $seconds s on $jobs processes (log: $work/fuzz.log)"
# A group of its own, its fork mode's jobs included, which goes with this script however
# it ends.
(cd "$work" && exec setsid "$work/fuzz_texture" -fork="$jobs" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=3072 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$work/findings/" "$work/corpus") >"$work/fuzz.log" 2>&1 &
fuzzer=$!
trap 'kill -KILL -- -"$fuzzer" 2>/dev/null' EXIT
wait "$fuzzer" || true

# libFuzzer's last status line: "#N: cov: C ft: F corp: ... oom/timeout/crash: O/T/C time: Ss ...".
last=$(grep -E '^#[0-9]+: cov: ' "$work/fuzz.log" | tail -n 1)
echo "== Figures"
executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
took=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$last")
echo "executions: $executions in $took s"
echo "executions per second: $((executions / (took > 0 ? took : 1)))"
echo "coverage: $(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+).*/\1 edges, \2 features/' <<<"$last")"
echo "ooms/timeouts/crashes: $(sed -E 's/.* oom\/timeout\/crash: ([0-9\/]+).*/\1/' <<<"$last")"

# Each finding replayed once for its report. The fault is the program's when the first frame
# past the allocator and the sanitizers' own (or a runtime error's place) is in src/.
faulting_place() {
    grep -E 'runtime error|^ +#[0-9]+ ' |
        grep -vE ' in (malloc|calloc|realloc|free|operator new)' |
        grep -vE ' in (__interceptor_|__asan|__ubsan|__sanitizer)' |
        grep -vE '^ +#[0-9]+ 0x[0-9a-f]+ +\(/[^ ]*libSDL2-2\.0\.so' | head -n 1
}
echo "== Findings"
program_faults=0 unknown=0 known=0 unreproduced=0
for finding in "$work"/findings/*; do
    [ -e "$finding" ] || continue
    started=$(date +%s)
    report=$(timeout -k 5 60 "$work/replay_texture" "$finding" 2>&1 >/dev/null | grep -E \
        'ERROR: |SUMMARY: |runtime error|^ +#[0-9]+ ' | head -n 20) || true
    took=$(($(date +%s) - started))
    if [ -z "$report" ] && [ "$took" -lt 50 ]; then
        # libFuzzer's own limits, or a fault of an earlier input in the same process.
        unreproduced=$((unreproduced + 1))
        echo "NOT REPRODUCED (in $took s): $finding"
        continue
    fi
    [ -n "$report" ] || report="(no report: the replay was still running after $took s)"
    if faulting_place <<<"$report" | grep -qE '/src/[a-z]+\.cpp'; then
        program_faults=$((program_faults + 1))
        echo "PROGRAM: $finding"
    elif grep -qFf <(grep -vE '^[[:space:]]*(#|$|leak:)' "$root/tests/fuzz-known-faults.txt") \
        <<<"$report"; then
        known=$((known + 1))
        continue
    else
        unknown=$((unknown + 1))
        echo "LIBRARY: $finding"
    fi
    echo "    ${report//$'\n'/$'\n'    }"
done
echo "$program_faults in the program, $unknown new in libraries, $known known library faults," \
    "$unreproduced not reproduced; $(($(count_findings) - before)) findings this run"
[ "$program_faults" -eq 0 ] && [ "$unknown" -eq 0 ]
