#!/usr/bin/env bash
# Start-up to the first presented frame, headless, measured in fresh processes (the GL
# driver loads once per process); the mean empty-frame time without and with a frame file;
# and the player's 300-frame run on the sample pack without and with --save-frame.
# Usage: bench/startup.sh [runs] [build folder]   (JOBS: build jobs, all cores by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-$root/build/bench}
bench=$build/bench/PlayerFrameBench
player=$build/launcher/qel-player
if [ ! -x "$bench" ] || [ ! -x "$player" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=ON >/dev/null
fi
# Up to date, the sample pack included (the player runs it below).
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target PlayerFrameBench qel-player sample-pack >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Median, mean, min and max of the numbers on standard input.
summary() {
  sort -n | awk '{ t[NR] = $1; sum += $1 }
    END { printf "mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms", sum / NR, t[int((NR + 1) / 2)], t[1], t[NR] }'
}

times=()
for _ in $(seq "$runs"); do
  ms=$(HOME=$home "$bench" --benchmark_filter=StartUpToFirstFrame --benchmark_format=csv 2>/dev/null |
       awk -F, '/StartUpToFirstFrame/ { print $3 }')
  times+=("$ms")
done
echo "start-up to first frame over $runs runs: $(printf '%s\n' "${times[@]}" | summary) (goal < 200 ms)"
HOME=$home "$bench" --benchmark_filter='EmptyFrame' --benchmark_min_time=1 2>/dev/null | grep EmptyFrame

# The whole run as a user starts it, in the source folder where the sample pack lies;
# microseconds.
player_run() {
  local start end
  start=$(date +%s%N)
  (cd "$root" && HOME=$home "$player" --headless --frames 300 "$@" >/dev/null 2>&1)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
plain=()
saving=()
for _ in $(seq "$runs"); do
  plain+=("$(player_run)")
  saving+=("$(player_run --save-frame "$home/last-frame.tga")")
done
in_ms() { awk '{ printf "%.3f\n", $1 / 1000 }'; }
echo "player, 300 frames: $(printf '%s\n' "${plain[@]}" | in_ms | summary)"
echo "player, 300 frames, --save-frame: $(printf '%s\n' "${saving[@]}" | in_ms | summary)"
awk -v p="$(printf '%s\n' "${plain[@]}" | median)" -v s="$(printf '%s\n' "${saving[@]}" | median)" \
  'BEGIN { printf "--save-frame: %.2fx the run without it (medians; goal at most 1.2x)\n", s / p }'
