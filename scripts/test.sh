#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (with --release: optimised as the player is built,
# RelWithDebInfo without sanitizers), and runs every test.
# Usage: scripts/test.sh [--release] [build folder]
# Environment: JOBS (build jobs, all cores by default; twice as many tests run at once).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --release ]; then
  shift
  build=${1:-$root/build/release-test}
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE=OFF)
else
  build=${1:-$root/build/test}
  options=(-DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON)
fi
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" -DQEL_BUILD_TESTS=ON >/dev/null
jobs=${JOBS:-$(nproc)}
cmake --build "$build" -j"$jobs"
cd "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A PulseAudio client (OpenAL Soft's first back end) without a runtime folder makes one in
# /tmp that nobody removes: the tests' programs share one in the build folder.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$build/runtime
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
# Tests spend two thirds of their time waiting (on the players and servers they start, on
# sockets and time-outs): two per job keep the cores busy.
ctest --output-on-failure -j"$((jobs * 2))"
