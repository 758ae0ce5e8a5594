#!/usr/bin/env bash
# Termination requests during the player's start-up: a library preloaded into the player takes
# a second to initialise, and SIGTERM, SIGINT or SIGHUP comes meanwhile. The handlers are in
# place by then (they are installed by the player's first code), so the player ends with
# status 0, not by the signal. Skipped (77) for a player built with AddressSanitizer, whose
# runtime must start before anything of the program runs.
# Usage: early_signal_test.sh path/to/qel-player path/to/slow_start.so
set -euo pipefail
player=$1
library=$2
if ldd "$player" | grep -q libasan; then
  echo "skipped: the sanitizer build installs the handlers when main begins"
  exit 77
fi
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/work"
cd "$scratch/work"
fail() {
  echo "FAIL: $*"
  exit 1
}
for signal in TERM INT HUP; do
  rm -f "$scratch/starting"
  HOME=$scratch/home QEL_TEST_STARTING_MARKER=$scratch/starting LD_PRELOAD=$library \
    "$player" --headless --frames 5 &
  pid=$!
  for _ in $(seq 600); do
    [ -e "$scratch/starting" ] && break
    sleep 0.01
  done
  [ -e "$scratch/starting" ] || fail "the preloaded library never began"
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$signal during the start-up"
  echo "SIG$signal during the start-up: status 0"
done
echo "ok"
