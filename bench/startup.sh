#!/usr/bin/env bash
# Start-up to the first presented frame, headless, measured in fresh processes (the GL
# driver loads once per process), and the mean empty-frame time.
# Usage: bench/startup.sh [runs] [build folder with PlayerFrameBench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-$root/build/bench}
bench=$build/bench/PlayerFrameBench
if [ ! -x "$bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target PlayerFrameBench >/dev/null
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
times=()
for _ in $(seq "$runs"); do
  ms=$(HOME=$home "$bench" --benchmark_filter=StartUpToFirstFrame --benchmark_format=csv 2>/dev/null |
       awk -F, '/StartUpToFirstFrame/ { print $3 }')
  times+=("$ms")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '
  { t[NR] = $1; sum += $1 }
  END { printf "start-up to first frame over %d runs: mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms (goal < 200 ms)\n",
        runs, sum / NR, t[int((NR + 1) / 2)], t[1], t[NR] }'
HOME=$home "$bench" --benchmark_filter=EmptyFrame --benchmark_min_time=1 2>/dev/null | grep EmptyFrame
