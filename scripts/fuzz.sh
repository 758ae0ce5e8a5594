#!/usr/bin/env bash
# Builds the whole tree with clang and its libFuzzer targets, and runs each target for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 120]
# Inputs that fail land in build/fuzz/ as crash-* files: replay them with the target, and
# keep them in tests/fuzz/regressions/ (chunks) so the unit tests replay them too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${1:-120}
"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQEL_FUZZ=ON -DQEL_BUILD_TESTS=ON >/dev/null
# The whole tree, not only the fuzz targets: this is the project's clang build.
cmake --build "$build" -j4

chunks=$build/corpus/chunks
patterns=$build/corpus/patterns
mkdir -p "$chunks" "$patterns"
# seed chunks: the seed scripts compiled by the engine's own writer, and the old failures
for f in "$root"/tests/fuzz/seeds/*.lua; do
  "$build/tools/luarun/luarun" -o "$chunks/$(basename "$f" .lua).lub" "$f"
done
cp "$root"/tests/fuzz/regressions/* "$chunks"/ 2>/dev/null || true
printf '\0\x05%%b()x(a(b)c)y' >"$patterns/seed1"
printf '\3\x0a%%f(ab)c%%1abc' >"$patterns/seed2"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
"$build/tests/fuzz/LuaChunkFuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/" "$chunks"
# backtracking makes some patterns exponential, as in Lua itself: short inputs only
"$build/tests/fuzz/PatternFuzz" -max_total_time="$seconds" -max_len=128 -timeout=10 \
  -artifact_prefix="$build/pattern-" "$patterns"
