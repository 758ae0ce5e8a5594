#!/usr/bin/env bash
# Runs the sanitizer build's player on the sample pack in the environment of a fresh
# machine: nothing inherited from the caller (no ASAN_OPTIONS, LSAN_OPTIONS or DISPLAY) and
# HOME a new empty folder. Any sanitizer line, or an exit status other than 0, fails.
# With a driver folder the run is repeated on the software driver there, which holds a
# heap block in a global the way Mesa's does on some machines.
# Usage: sanitizer_clean_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample [driver folder]
set -euo pipefail
player=$1
maker=$2
sample=$3
driver_dir=${4:-}
source "$(dirname "$0")/player_support.sh"
make_scratch
out=$scratch/output
show_failure() { cat "$out" 2>/dev/null || true; }

make_sample_pack

# run_fresh NAME [VAR=VALUE...]: the player on the pack, in a fresh HOME and reduced environment.
# It keeps XDG_RUNTIME_DIR, which a login sets (the scratch folder's runtime folder here):
# without it, the sound server's client library makes a /tmp/pulse-* folder that nothing
# removes once HOME is gone.
run_fresh() {
  local name=$1 status=0
  shift
  rm -rf "$scratch/home" && mkdir "$scratch/home"
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$@" \
    timeout "$wait_seconds" "$player" --headless --frames 10 >"$out" 2>&1 || status=$?
  [ "$status" -ne 124 ] || fail "$name: the player hung"
  if grep -E -q 'Sanitizer|runtime error|==[0-9]+==' "$out"; then fail "$name: sanitizer report"; fi
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  grep -q "Loading game 'QelSample'" "$scratch/home/QelClient.log" || fail "$name: the game was not loaded"
}

run_fresh "fresh environment"
if [ -n "$driver_dir" ]; then
  run_fresh "driver holding a block" LIBGL_DRIVERS_PATH="$driver_dir" LIBGL_ALWAYS_SOFTWARE=1 EGL_LOG_LEVEL=debug
  grep -q -F "dlopen($driver_dir/swrast_dri.so)" "$out" || fail "the test driver was not loaded"
fi
echo "sanitizer clean test passed"
