#!/usr/bin/env bash
# A long fuzzing campaign: scripts/fuzz-campaign.sh MINUTES [FUZZER...]
#
# For each fuzzer (all of them when none is named), one after another:
#   - builds it in the fuzz build (build/fuzz, clang, ZARP_FUZZ=ON), configuring that build if needed;
#   - runs it for MINUTES over a scratch copy of its seed corpus;
#   - merges the inputs that reached new coverage back into the seed corpus (libFuzzer's
#     -set_cover_merge=1, the minimising form of -merge=1: the fewest inputs that add what the seeds
#     do not already reach, none longer than the largest seed or 4 KiB);
#   - prints executions and coverage;
#   - keeps every crash, leak or timeout as fuzz/<folder>/crashes/<fuzzer>-<kind>-<hash>, and goes on
#     fuzzing for the rest of its time.
# Each fuzzer is built just before it runs, so a long campaign picks up fixes made meanwhile.
# Run it under `nice -n 19` on a shared machine. ZARP_FUZZ_BUILD picks another build folder;
# ZARP_FUZZ_TIMEOUT the seconds one input may take before it counts as a hang (default 60: on a
# busy machine a niced fuzzer can wait many seconds for the processor).
set -euo pipefail

usage() {
    echo "usage: $0 MINUTES [FUZZER...]" >&2
    exit 2
}

[[ $# -ge 1 && $1 =~ ^[0-9]+$ && $1 -gt 0 ]] || usage
minutes=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZARP_FUZZ_BUILD:-$root/build/fuzz}
timeout=${ZARP_FUZZ_TIMEOUT:-60}

if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARP_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
manifest=$build/fuzzers

if [[ $# -eq 0 ]]; then
    fuzzers=()
    for f in "$manifest"/*.seeds; do fuzzers+=("$(basename "$f" .seeds)"); done
else
    fuzzers=("$@")
fi
for name in "${fuzzers[@]}"; do
    if [[ ! -f $manifest/$name.seeds ]]; then
        echo "no fuzzer named '$name'; there are: $(cd "$manifest" && ls *.seeds | sed 's/\.seeds$//' | tr '\n' ' ')" >&2
        exit 2
    fi
done

# The coverage figure of libFuzzer's last status line in a log ("cov: N"), or "?" if none.
last_cov() {
    grep -oE '^#[0-9]+.*cov: [0-9]+' "$1" | tail -n 1 | grep -oE '[0-9]+$' || echo "?"
}
# Total executions from -print_final_stats over the logs of every round.
total_execs() {
    grep -hoE '^stat::number_of_executed_units: [0-9]+' "$@" | awk '{ n += $2 } END { print n + 0 }'
}

summary=()
overall=0
for name in "${fuzzers[@]}"; do
    seeds=$(head -n 1 "$manifest/$name.seeds")
    crashes=$(dirname "$seeds")/crashes
    work=$build/campaign/$name
    echo "== $name: building"
    if ! cmake --build "$build" --target "$name" -- -j2 >"$build/campaign-$name-build.log" 2>&1; then
        echo "== $name: build FAILED, see $build/campaign-$name-build.log"
        summary+=("$name: build failed")
        overall=1
        continue
    fi
    fuzzer=$build/$(cd "$build" && find . -type f -name "$name" -perm -u+x | head -n 1)

    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/logs" "$work/artifacts"
    cp -r "$seeds"/. "$work/corpus/"
    seed_count=$(find "$seeds" -type f | wc -l)
    largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -n 1)
    max_len=$(( ${largest:-0} > 4096 ? ${largest:-0} : 4096 ))

    # Coverage of the seeds alone, for comparison.
    "$fuzzer" -runs=0 -rss_limit_mb=2048 "$work/corpus" >"$work/logs/seeds.log" 2>&1 || true
    seed_cov=$(last_cov "$work/logs/seeds.log")

    echo "== $name: fuzzing for $minutes min from $seed_count seeds (cov $seed_cov)"
    deadline=$(( $(date +%s) + minutes * 60 ))
    round=0
    found=0
    while :; do
        left=$(( deadline - $(date +%s) ))
        (( left > 5 )) || break
        round=$((round + 1))
        log=$work/logs/round-$round.log
        set +e
        "$fuzzer" -max_total_time="$left" -max_len="$max_len" -rss_limit_mb=2048 -timeout="$timeout" \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$log" 2>&1
        rc=$?
        set -e
        [[ $rc -eq 0 ]] && break
        # A finding ends a libFuzzer run: keep it under a stable name and fuzz on.
        new_artifacts=$(find "$work/artifacts" -type f | sort)
        if [[ -z $new_artifacts ]]; then
            echo "== $name: fuzzer exited with $rc and left no input; see $log"
            overall=1
            break
        fi
        mkdir -p "$crashes"
        for a in $new_artifacts; do
            kept=$crashes/$name-$(basename "$a")
            if [[ ! -f $kept ]]; then
                cp "$a" "$kept"
                found=$((found + 1))
                echo "== $name: FINDING kept as ${kept#"$root"/} (log $log)"
                grep -m 3 -E 'ERROR: |runtime error|SUMMARY' "$log" | sed 's/^/     /' || true
            fi
            rm -f "$a"
        done
        (( found < 20 )) || { echo "== $name: 20 findings, stopping it"; break; }
    done

    execs=$(total_execs "$work"/logs/round-*.log)
    end_cov=$(last_cov "$(ls "$work"/logs/round-*.log | sort -V | tail -n 1)")
    before=$(find "$seeds" -type f | wc -l)
    "$fuzzer" -set_cover_merge=1 -max_len="$max_len" -rss_limit_mb=2048 -timeout="$timeout" \
        "$seeds" "$work/corpus" >"$work/logs/merge.log" 2>&1 || echo "== $name: merge failed, see $work/logs/merge.log"
    added=$(( $(find "$seeds" -type f | wc -l) - before ))
    line="$name: $execs execs in $round round(s), cov $seed_cov -> $end_cov, $added seed(s) added, $found finding(s)"
    echo "== $line"
    summary+=("$line")
    (( found == 0 )) || overall=1
done

echo "== summary"
printf '   %s\n' "${summary[@]}"
exit $overall
