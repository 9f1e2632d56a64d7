#!/usr/bin/env bash
# The tests that drive hosts and players from several threads, built with ThreadSanitizer:
# scripts/tsan-check.sh [BUILD_DIR]   (default build/tsan)
# Not part of the test command: the sanitizer slows the load test tenfold. ZARP_HOST_LOAD_STEPS
# (default here 1000) sets the load test's steps per host.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/tsan}
jobs=$(nproc)
flags=-fsanitize=thread

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARP_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target player_tests player_host_load_tests animhost_core_tests

export TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}"
export ZARP_HOST_LOAD_STEPS=${ZARP_HOST_LOAD_STEPS:-1000}
"$build/tests/player/player_tests" --gtest_filter='*Thread*'
"$build/tests/player/player_host_load_tests"
"$build/tests/animhost/core/animhost_core_tests"
echo "no data races reported"
