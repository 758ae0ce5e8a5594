#!/usr/bin/env bash
# Termination requests during the player's start-up end it with status 0, not by the signal:
# 1. while the dynamic loader maps the player program's libraries, before any code of the
#    program runs: the command qel-player holds the signals across that, and the program
#    takes them once its handlers are in place (every build);
# 2. while a preloaded library takes a second to initialise, after the program's first code
#    installed the handlers (skipped for a player built with AddressSanitizer, whose runtime
#    must come before any preloaded library).
# Each run has the sample's pack to play, and frames enough to run until its signal: without a
# game the player ends by itself at once, and a signal sent later than meant would find it gone.
# Usage: early_signal_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
#        path/to/slow_start.so path/to/qel-player-main
set -euo pipefail
player=$1
maker=$2
sample=$3
library=$4
program=$5
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
make_sample_pack
# send_signal SIGNAL WHEN: SIGNAL to the started player. A player that is already gone ended
# by itself before it (bash has reaped it, and kill finds no process): a failure of its own,
# said with its exit status, as the game should have kept it running.
send_signal() {
  kill -s "$1" "$pid" 2>/dev/null && return 0
  has_ended "$pid" || fail "SIG$1 could not be sent to the player $2"
  status=0
  wait "$pid" || status=$?
  pid=
  fail "the player ended by itself (exit status $status) before SIG$1 could be sent $2, with a game to run"
}
# Waits for the started player's end and checks its status.
expect_status_0() {
  wait_for_end "$pid" "SIG$1 $2"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$1 $2"
}

# 1. The signal as soon as a program named qel-player... runs with the dynamic loader in its
# mappings (the shell's fork has the loader too, but the shell's name). The loop uses only
# shell builtins, so it looks every few tens of microseconds: the mapping takes tens of
# milliseconds. A try whose look comes too late sends the signal to a running program.
# A job this shell starts in the background has SIGINT ignored, and a test run under nohup
# has SIGHUP ignored, which the player keeps (and, with a game to run, would run on after
# them): it is started with the termination signals' defaults.
seen=0
for signal in TERM INT HUP TERM INT HUP TERM INT HUP; do
  HOME=$scratch/home env --default-signal=HUP,INT,TERM "$player" --headless --frames 100000 &
  pid=$!
  for ((i = 0; i < 200000; i++)); do
    name= maps=()
    read -r name <"/proc/$pid/comm" 2>/dev/null || break
    [[ "$name" == qel-player* ]] || continue
    mapfile -t maps <"/proc/$pid/maps" 2>/dev/null || break
    [[ "${maps[*]}" == *ld-linux* ]] && { seen=$((seen + 1)); break; }
  done
  send_signal "$signal" "while the libraries were mapped"
  expect_status_0 "$signal" "while the libraries were mapped"
done
echo "signals while the libraries were mapped: status 0 each time ($seen of 9 sent during the mapping)"

# 2. The signal while a preloaded library initialises.
# The whole list is read before it is searched: under pipefail, grep -q leaving at the first
# match may end ldd by SIGPIPE, which would fail the test and run the part it skips.
if [[ "$(ldd "$program")" == *libasan* ]]; then
  echo "signals during a slow library's start: skipped, the sanitizer build installs the handlers when main begins"
  exit 0
fi
for signal in TERM INT HUP; do
  rm -f "$scratch/starting"
  env --default-signal=HUP,INT,TERM HOME="$scratch/home" QEL_TEST_STARTING_MARKER="$scratch/starting" \
    LD_PRELOAD="$library" "$player" --headless --frames 100000 &
  pid=$!
  wait_until -p "$pid" test -e "$scratch/starting" || fail "the preloaded library did not begin ($wait_failure)"
  send_signal "$signal" "during the start-up"
  expect_status_0 "$signal" "during the start-up"
  echo "SIG$signal during the start-up: status 0"
done
echo "ok"
