#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them. Usage: scripts/bench.sh [benchmark name filter]
# Environment: JOBS (build jobs, all cores by default), BUILD (build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/bench}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
for b in "$build"/bench/*Bench; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"${1:-}"*) echo "== $(basename "$b")"; "$b" ;; esac
done
