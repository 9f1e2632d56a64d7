#!/usr/bin/env bash
# Builds and runs every test: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer build,
# and the libFuzzer targets for a short bounded time. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
status=0
run() { echo "== $*"; "$@" || { echo "FAILED: $*"; status=1; }; }

build_and_test() {
  local dir=$1 target=$2; shift 2
  if cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs" --target "$target"; then
    run ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900
  else
    echo "FAILED: build in $dir"
    status=1
  fi
}

build_and_test build/normal all -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build/asan all -DCMAKE_BUILD_TYPE=Debug -DZARP_SANITIZE=ON -DZARP_BENCH=OFF
# The fuzz build makes only the fuzzers: the JNI libraries are not fuzz targets.
build_and_test build/fuzz zarp_fuzzers -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARP_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZARP_FUZZ_SECONDS="${ZARP_FUZZ_SECONDS:-20}"

if [ $status -eq 0 ]; then echo "ALL TEST RUNS PASSED"; else echo "SOME TEST RUNS FAILED"; fi
exit $status
