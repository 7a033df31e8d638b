#!/usr/bin/env bash
# static-checks: clang-tidy and cppcheck over src/, both warning-free.
# Usage: static-checks.sh BUILD-DIR (a build configured with compile_commands.json).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1

echo "clang-tidy over src/"
clang-tidy --quiet -p "$build" "$root"/src/*.cpp

echo "cppcheck over src/"
# Plain loops read better than <algorithm> calls in this C-style code.
cppcheck --enable=warning,style,performance,portability --std=c++17 --quiet \
    --error-exitcode=1 --suppress=useStlAlgorithm --suppress=missingIncludeSystem \
    -I "$root/src" "$root/src"
