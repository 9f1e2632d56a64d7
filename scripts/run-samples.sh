#!/usr/bin/env bash
# The main job: installs what is missing, builds zarpconv and converts every bundled sample picture
# into out/, printing one statistics line per picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARP_TESTS=OFF -DZARP_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target zarpconv
mkdir -p out
# The compressor traces every token on standard output; keep that in a log and show the statistics.
build/release/converter/zarpconv -folder samples -o out > out/zarpconv.log
status=$?
grep -a -E '^\S+\.{0,48} ' out/zarpconv.log | grep -a -v -E '^(new block|insert|copy)' || true
exit $status
