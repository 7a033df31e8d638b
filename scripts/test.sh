#!/usr/bin/env bash
# test: installs what the tests need, builds everything warning-free and runs the whole
# suite through ctest on a private X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
source "$root/scripts/xvfb.sh"

"$root/scripts/install-packages.sh" "${TEST_PACKAGES[@]}"

# The plain build, and the same program and tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
build="$root/build-test"
asan_build="$root/build-asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOLUME_WERROR=ON \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_POWERPC_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake -S "$root" -B "$asan_build" -DCMAKE_BUILD_TYPE=Debug -DTESSOLUME_WERROR=ON \
    -DTESSOLUME_TESTS=ON -DTESSOLUME_SANITIZE=ON -DTESSOLUME_POWERPC_TESTS=OFF
cmake --build "$build" -j"$(nproc)"
cmake --build "$asan_build" -j"$(nproc)"

"$root/scripts/static-checks.sh" "$build"

start_private_xvfb
trap stop_private_xvfb EXIT
echo "Testing on the private X server $DISPLAY"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "Testing the sanitizer build"
ctest --test-dir "$asan_build" --output-on-failure -j"$(nproc)"
