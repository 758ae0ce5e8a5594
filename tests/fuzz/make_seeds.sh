#!/usr/bin/env bash
# Rewrites the seed corpora and the regression inputs under tests/fuzz/ with the engine's
# own writers (qel-fuzz-seeds, built with the tests). The script seeds of LuaSource are
# written by hand; LuaChunk seeds are compiled from them by scripts/fuzz.sh.
# Usage: tests/fuzz/make_seeds.sh [build folder, default build/test]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/test}
cmake --build "$build" --target qel-fuzz-seeds -j4
ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/qel-fuzz-seeds" "$root/tests/fuzz"
