#!/usr/bin/env bash
# Builds the whole tree with clang and a libFuzzer program for every reader of outside
# bytes (tests/fuzz/FuzzTargets.h), then runs each for the given time, at most four at
# once, from its committed seeds and former findings. Prints the executions each reached.
# Usage: scripts/fuzz.sh [seconds per target, default 120]
# An input that fails lands in build/fuzz/findings/ as <target>-crash-*: keep it in
# tests/fuzz/regressions/<target>/ so the unit tests replay it on every run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${1:-120}
"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQEL_FUZZ=ON -DQEL_BUILD_TESTS=ON >/dev/null
# The whole tree, not only the fuzz targets: this is the project's clang build.
cmake --build "$build" -j4

mapfile -t targets <"$root/tests/fuzz/targets.txt"
corpus=$build/corpus
findings=$build/findings
logs=$build/logs
mkdir -p "$findings" "$logs"
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  cp "$root"/tests/fuzz/seeds/"$t"/* "$root"/tests/fuzz/regressions/"$t"/* "$corpus/$t"/ 2>/dev/null || true
done
# chunk seeds: the seed scripts compiled by the engine's own writer
for f in "$root"/tests/fuzz/seeds/LuaSource/*.lua; do
  "$build/tools/luarun/luarun" -o "$corpus/LuaChunk/$(basename "$f" .lua).lub" "$f"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
# The targets write their files into a private data folder, and the engine's writers sync
# each file to the disk: in memory that costs nothing (twice the executions of the mesh
# target on a busy disk).
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
run() {
  local t=$1
  "$build/tests/fuzz/${t}Fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$t-" "$corpus/$t" >"$logs/$t.log" 2>&1
}
status=0
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do sleep 1; done
  run "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${names[$i]}: FAILED (see $logs/${names[$i]}.log and $findings/)"
    status=1
  fi
done
for t in "${targets[@]}"; do
  done_line=$(grep -E '^Done [0-9]+ runs' "$logs/$t.log" | tail -1 || true)
  echo "$t: ${done_line:-no summary}"
done
exit $status
