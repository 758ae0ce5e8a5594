#!/usr/bin/env bash
# Start-up to the first presented frame, headless, measured in fresh processes (the GL
# driver loads once per process): the whole run of `qel-player --headless --frames 1
# --save-frame` beside PlainFirstFrame, a plain C program that draws the same frame straight on
# EGL and GLES2 and saves it, on the sample as it stands without its terrain and sounds (the
# cube, the HUD label, the button and the canvas); the same run on the whole sample, and its
# frame time; then the in-process start-up benchmark, the mean empty-frame time without and
# with a frame file, the player's 300-frame run on the sample pack without and with
# --save-frame, and the peak memory of its runs of 300 and 3,000 frames.
# Usage: bench/startup.sh [runs] [build folder]
# Environment: JOBS (build jobs, all cores by default), PIN (cores to run on, as taskset -c
# takes them; none by default), LP_NUM_THREADS (llvmpipe's threads, 2 by default),
# FIRST_FRAME_ONLY (when set, only the first-frame figures).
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
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target PlayerFrameBench qel-player sample-pack PlainFirstFrame \
  qel-make-sample >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")

# Median, mean, min and max of the numbers on standard input.
summary() {
  sort -n | awk '{ t[NR] = $1; sum += $1 }
    END { printf "mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms", sum / NR, t[int((NR + 1) / 2)], t[1], t[NR] }'
}

# The sample without its terrain and sounds: the frame the plain program draws.
mkdir -p "$home/cube"
sed -e '/<Terrain/,/<\/Terrain>/d' -e '/<SoundBank/,/<\/SoundBank>/d' -e '/<Sound name=/d' -e '/<Music name=/d' \
  -e 's/ soundBank="[^"]*"//' "$root/app/sample/Sample.xml" >"$home/cube/Sample.xml"
"$build/tools/samplepack/qel-make-sample" "$home/cube" "$home/cube/QelMain.qmk" >/dev/null

# One whole run in microseconds: the command's arguments, in the source folder where the
# sample pack lies.
timed() {
  local start end
  start=$(date +%s%N)
  (cd "$root" && HOME=$home "${pin[@]}" "$@" >/dev/null 2>&1)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
plain_first() { timed "$build/bench/PlainFirstFrame" "$home/plain.tga"; }
player_first() { timed "$player" --headless --frames 1 --save-frame "$home/player.tga" "$@"; }
# Warm runs first: the Mesa shader cache holds every program afterwards.
plain_first >/dev/null
player_first "$home/cube/QelMain.qmk" >/dev/null
player_first >/dev/null
timed "$player" --headless --frames 301 >/dev/null
plain_runs=()
cube_runs=()
sample_runs=()
long_runs=()
for _ in $(seq "$runs"); do
  plain_runs+=("$(plain_first)")
  cube_runs+=("$(player_first "$home/cube/QelMain.qmk")")
  sample_runs+=("$(player_first)")
  long_runs+=("$(timed "$player" --headless --frames 301)")
done
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
in_ms() { awk '{ printf "%.3f\n", $1 / 1000 }'; }
plain_median=$(printf '%s\n' "${plain_runs[@]}" | median)
cube_median=$(printf '%s\n' "${cube_runs[@]}" | median)
sample_median=$(printf '%s\n' "${sample_runs[@]}" | median)
long_median=$(printf '%s\n' "${long_runs[@]}" | median)
echo "first frame saved, whole process, $runs runs each, alternating (LP_NUM_THREADS=$LP_NUM_THREADS):"
echo "  plain EGL and GLES2 program: $(printf '%s\n' "${plain_runs[@]}" | in_ms | summary)"
echo "  player, sample without terrain and sounds: $(printf '%s\n' "${cube_runs[@]}" | in_ms | summary)"
awk -v c="$cube_median" -v p="$plain_median" \
  'BEGIN { printf "  player / plain program: %.2fx (medians; goal at most 1.2x)\n", c / p }'
echo "  player, the whole sample: $(printf '%s\n' "${sample_runs[@]}" | in_ms | summary)"
awk -v l="$long_median" -v s="$sample_median" \
  'BEGIN { printf "  the whole sample'"'"'s frame time: %.2f ms (301 frames less 1, medians, per frame)\n", (l - s) / 300000 }'
[ -n "${FIRST_FRAME_ONLY:-}" ] && exit 0

times=()
for _ in $(seq "$runs"); do
  ms=$(HOME=$home "${pin[@]}" "$bench" --benchmark_filter=StartUpToFirstFrame --benchmark_format=csv 2>/dev/null |
       awk -F, '/StartUpToFirstFrame/ { print $3 }')
  times+=("$ms")
done
echo "start-up to first frame over $runs runs: $(printf '%s\n' "${times[@]}" | summary) (goal < 200 ms)"
HOME=$home "${pin[@]}" "$bench" --benchmark_filter='EmptyFrame' --benchmark_min_time=1 2>/dev/null | grep EmptyFrame

# The whole run as a user starts it; microseconds.
player_run() { timed "$player" --headless --frames 300 "$@"; }
plain=()
saving=()
for _ in $(seq "$runs"); do
  plain+=("$(player_run)")
  saving+=("$(player_run --save-frame "$home/last-frame.tga")")
done
echo "player, 300 frames: $(printf '%s\n' "${plain[@]}" | in_ms | summary)"
echo "player, 300 frames, --save-frame: $(printf '%s\n' "${saving[@]}" | in_ms | summary)"
awk -v p="$(printf '%s\n' "${plain[@]}" | median)" -v s="$(printf '%s\n' "${saving[@]}" | median)" \
  'BEGIN { printf "--save-frame: %.2fx the run without it (medians; goal at most 1.2x)\n", s / p }'

# Memory over a long run: each present waits for the frame before last, so the driver holds
# at most two frames and the peak stays where the first frames put it.
peak_kb() {
  (cd "$root" && HOME=$home /usr/bin/time -f %M -o "$home/peak" "${pin[@]}" "$player" --headless --frames "$1" \
    >/dev/null 2>&1)
  cat "$home/peak"
}
short=$(peak_kb 300)
long=$(peak_kb 3000)
awk -v s="$short" -v l="$long" 'BEGIN { printf "peak memory: 300 frames %.0f MB, 3,000 frames %.0f MB: %.2fx (goal at most 1.25x)\n", s / 1024, l / 1024, l / s }'
