#!/usr/bin/env bash
# scripts_test: the scripts' shared parts that runs on one machine rely on, run for real:
# a cache folder built by runs at once (scripts/lib/cache.sh), and each command's answer to
# --help and to an argument it does not take (scripts/lib/usage.sh).
# Usage: tests/scripts_test.sh cache|arguments WORK-ROOT
# The case's folder in WORK-ROOT goes when it passes and stays, named, when it fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case=${1:-} work_root=${2:-}
[[ $case == cache || $case == arguments ]] && [ -n "$work_root" ] ||
    { echo "usage: $0 cache|arguments WORK-ROOT" >&2; exit 2; }
mkdir -p "$work_root"
work=$(mktemp -d "$work_root/Scripts.$case.XXXXXX")
# Nothing here reaches the machine's own caches.
export XDG_CACHE_HOME=$work/cache
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A build that takes a moment, counting its runs, as a library's does.
slow_build() {
    echo run >>"$work/runs"
    sleep 2
    echo whole >"$1/file"
}
failing_build() {
    echo part >"$1/file"
    return 1
}

cache_case() {
    source "$root/scripts/lib/cache.sh"
    local folder
    folder="$(cache_root)/library"
    # Three runs ask for it at once: one builds, the others wait and then find it whole.
    for run in 1 2 3; do
        cache_folder_once "$folder" "a test library" slow_build 2>"$work/run-$run.err" &
    done
    sleep 1
    [ ! -e "$folder" ] || fail "the folder was in place before its build ended"
    wait
    [ "$(grep -c '' "$work/runs")" = 1 ] || fail "built $(grep -c '' "$work/runs") times, not once"
    [ "$(cat "$folder/file" 2>/dev/null)" = whole ] || fail "the folder is not whole"
    local waited
    waited=$(grep -lxF "Waiting for another run to finish building a test library in $folder" \
        "$work"/run-*.err | grep -c '')
    [ "$waited" = 2 ] || fail "$waited runs of three said they waited, not two"
    compgen -G "$folder.building-*" >/dev/null && fail "a temporary folder stayed: $folder.building-*"
    # Asked again, it is taken as it is.
    cache_folder_once "$folder" "a test library" slow_build 2>/dev/null
    [ "$(grep -c '' "$work/runs")" = 1 ] || fail "built again though in place"

    # A failed build puts nothing in place and names what it left, which the next build of
    # the folder clears.
    local broken status=0 left
    broken="$(cache_root)/broken"
    cache_folder_once "$broken" "a broken library" failing_build 2>"$work/broken.err" || status=$?
    [ $status -ne 0 ] || fail "a failed build succeeded"
    [ ! -e "$broken" ] || fail "a failed build's folder was put in place"
    left=$(sed -n 's/^Building a broken library failed: what it left is in //p' "$work/broken.err")
    [ -n "$left" ] && [ -e "$left/file" ] || fail "the failed build's folder is not named: $(cat "$work/broken.err")"
    cache_folder_once "$broken" "a broken library" slow_build 2>/dev/null || fail "the rebuild failed"
    [ "$(cat "$broken/file" 2>/dev/null)" = whole ] || fail "the rebuild is not whole"
    [ ! -e "$left" ] || fail "the failed build's folder stayed after the rebuild"
}

# Each command: --help prints its opening comment with status 0; an argument it does not
# take is refused with status 2 and its name. A command that ignored them would start its
# work: the bound stops it.
arguments_case() {
    local script name status
    for script in "$root"/scripts/*.sh "$root"/scripts/lib/*.sh "$root"/scripts/lib/web-page.py; do
        if ! head -n 1 "$script" | grep -q '^#!'; then
            # Sourced, not run: the commands' shared parts live in scripts/lib/.
            [[ $script == "$root"/scripts/lib/* ]] ||
                fail "$(basename "$script") is sourced, not run: it belongs in scripts/lib/"
            continue
        fi
        name=$(basename "$script")
        status=0
        timeout -k 5 30 "$script" --help >"$work/$name.help" 2>&1 </dev/null || status=$?
        [ $status -eq 0 ] || fail "$name --help: status $status"
        head -n 1 "$work/$name.help" | grep -q "^${name%.*}: " ||
            fail "$name --help: no '${name%.*}: ' first line but: $(head -n 1 "$work/$name.help")"
        status=0
        timeout -k 5 30 "$script" --no-such-argument >"$work/$name.out" 2>"$work/$name.err" \
            </dev/null || status=$?
        [ $status -eq 2 ] || fail "$name --no-such-argument: status $status, not 2"
        [ -s "$work/$name.err" ] || fail "$name --no-such-argument: no reason given"
    done
}

"${case}_case"
if [ $failures -eq 0 ]; then
    rm -rf "$work"
    echo "passed"
else
    echo "$failures failed; the case's folder stays: $work"
    exit 1
fi
