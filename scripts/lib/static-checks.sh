#!/usr/bin/env bash
# static-checks: clang-tidy or cppcheck over src/, printing only what they find.
# Usage: static-checks.sh clang-tidy|cppcheck BUILD-DIR (configured with compile_commands.json)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/usage.sh"
answer_help "$@"
[ $# -eq 2 ] || refuse_arguments "takes a tool and a build folder, not '$*'"
tool=$1
build=$2

case $tool in
clang-tidy)
    echo "clang-tidy over src/"
    # Even with --quiet it counts the warnings it found in system headers and then hid,
    # one "N warnings generated." line per file; only its findings are of interest.
    # The files this build compiles: a platform's own files build only for it.
    mapfile -t sources < <(grep -oE '"file": *"[^"]*/src/[^"]*\.cpp"' "$build/compile_commands.json" |
        sed -E 's/^"file": *"(.*)"$/\1/' | sort -u)
    clang-tidy --quiet -p "$build" "${sources[@]}" \
        2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2)
    ;;
cppcheck)
    echo "cppcheck over src/"
    # Plain loops read better than <algorithm> calls in this C-style code. cppcheck 2.17
    # (Debian 13) reports, as a failure, that it looked at fewer branches than it could.
    # cppcheck 2.22 (Debian testing) wants a constructor or default values for the members
    # of a plain record; each of ours is brace-initialised whole where it is made.
    # The page's JavaScript, in EM_JS, is not C++: cppcheck reads the declarations alone.
    cppcheck --enable=warning,style,performance,portability --std=c++17 --quiet \
        --error-exitcode=1 --suppress=useStlAlgorithm --suppress=missingIncludeSystem \
        --suppress=normalCheckLevelMaxBranches --suppress=uninitMemberVarNoCtor --inline-suppr \
        --include="$root/scripts/lib/cppcheck-emscripten.h" -I "$root/src" "$root/src"
    ;;
*) refuse_arguments "no tool '$tool'" ;;
esac
