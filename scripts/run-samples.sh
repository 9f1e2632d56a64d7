#!/usr/bin/env bash
# The main job: installs what is missing, builds zarpconv and converts every bundled sample picture
# into out/, printing one statistics line per picture; builds animsnap and snaps every sample movie
# into out/movies/ as PNG pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARP_TESTS=OFF -DZARP_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target zarpconv animsnap
mkdir -p out
# The compressor traces every token on standard output; keep that in a log and show the statistics.
status=0
build/release/converter/zarpconv -folder samples/pictures -o out > out/zarpconv.log || status=$?
# Each file's name and dots are printed before its frames are compressed, so the trace follows them
# on the same line; join the name with the statistics line that closes its conversion.
awk '
  /^(new block|insert [0-9]+: |copy \(off=)/ { next }
  {
    lead = $0
    cut = index(lead, "new block")
    if (cut > 0) { pending = substr(lead, 1, cut - 1); next }
    print pending lead; pending = ""
  }
' out/zarpconv.log
echo "zarpconv exit status: $status (token trace in out/zarpconv.log)"

# Every sample movie at 320x240 (the stages are 4:3): its first frame as out/movies/NAME.png, and every
# frame as out/movies/NAME-0001.png onwards.
mkdir -p out/movies
# A movie's trace() lines go to out/movies/NAME.trace.txt.
for movie in samples/movies/*.swf; do
  name=$(basename "$movie" .swf)
  build/release/animhost/animsnap/animsnap "$movie" "out/movies/$name.png" --size 320x240 \
    --trace "out/movies/$name.trace.txt" || status=$?
  if [ -s "out/movies/$name.trace.txt" ]; then
    echo "  $name traced $(wc -l < "out/movies/$name.trace.txt") line(s), the first: $(head -n 1 "out/movies/$name.trace.txt")"
  fi
  build/release/animhost/animsnap/animsnap "$movie" "out/movies/$name.png" --size 320x240 --frames all \
    >/dev/null || status=$?
done
echo "exit status: $status"
exit $status
