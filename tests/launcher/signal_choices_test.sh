#!/usr/bin/env bash
# The real player keeps the signal choices of whoever starts it, as shells and Python's
# interpreter do:
# 1. a termination signal it was started with ignored stays ignored (never caught): SIGHUP
#    under nohup, SIGINT for a job this shell starts in the background (the shell ignores it
#    there), SIGTERM through env --ignore-signal; the game runs on after it, and another
#    termination signal ends it with status 0 as usual;
# 2. a termination signal its parent blocked stays blocked in every thread, and pending: the
#    game runs on after it;
# 3. the command qel-player tells the player program nothing to release that it did not hold.
# That each signal otherwise ends it with status 0 the other player tests show.
# Usage: signal_choices_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
show_failure() { tail -n 20 "$log" 2>/dev/null || true; }
export ALSOFT_DRIVERS=null
env --help | grep -q -- --block-signal ||
  skip "env cannot start a program with a signal ignored or blocked (coreutils 8.31 or later)"
make_sample_pack

# The game's progress: a spinner line every 100 frames.
spinner='SampleSpinner: yaw'
# The bit of signal $2 in the hexadecimal mask of the field $1 of the status file $3.
has_bit() {
  local mask
  mask=$(awk -v field="$1:" '$1 == field { print $2 }' "$3")
  [ -n "$mask" ] && (((0x$mask >> ($2 - 1)) & 1))
}

# What the player was started with, the signal that would have ended it, the one that ends it.
cases=(
  "nohup:HUP:TERM"
  "background:INT:TERM"
  "ignored:TERM:HUP"
  "blocked:TERM:INT"
)
for case in "${cases[@]}"; do
  IFS=: read -r how signal ender <<<"$case"
  number=$(kill -l "$signal")
  rm -f "$log"
  case $how in
  nohup) HOME=$scratch/home nohup "$player" --headless >"$scratch/out" 2>&1 & ;;
  background) HOME=$scratch/home env --default-signal=TERM,HUP "$player" --headless >"$scratch/out" 2>&1 & ;;
  ignored) HOME=$scratch/home env --default-signal=INT --ignore-signal=TERM "$player" --headless >"$scratch/out" 2>&1 & ;;
  blocked) HOME=$scratch/home env --default-signal=INT --block-signal="$signal" "$player" --headless >"$scratch/out" 2>&1 & ;;
  esac
  pid=$!
  wait_for_log "$spinner" "$pid" || fail "$how SIG$signal: the game did not run ($wait_failure)"
  status_file=/proc/$pid/status
  if [ "$how" = blocked ]; then
    for task in /proc/"$pid"/task/*/status; do
      has_bit SigBlk "$number" "$task" || fail "SIG$signal is not blocked in thread $(basename "$(dirname "$task")")"
    done
    has_bit SigCgt "$(kill -l "$ender")" "$status_file" || fail "$how SIG$signal: SIG$ender is not caught"
  else
    has_bit SigIgn "$number" "$status_file" || fail "$how: SIG$signal is no longer ignored"
    has_bit SigCgt "$number" "$status_file" && fail "$how: SIG$signal is caught"
  fi
  kill -s "$signal" "$pid"
  # Two spinner lines later (200 frames) the game still runs.
  lines=$(log_lines "$spinner")
  wait_for_log -n $((lines + 2)) "$spinner" "$pid" || fail "$how SIG$signal: the game did not run on ($wait_failure)"
  grep -q "onApplicationWillQuit" "$log" && fail "$how SIG$signal stopped the game"
  [ "$how" != blocked ] || has_bit SigPnd "$number" "$status_file" || has_bit ShdPnd "$number" "$status_file" ||
    fail "SIG$signal, blocked, is not pending"
  kill -s "$ender" "$pid"
  wait_for_end "$pid" "SIG$ender ($how SIG$signal)"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$ender ($how SIG$signal)"
  grep -q "Sent application message: onApplicationWillQuit" "$log" || fail "SIG$ender did not stop the game"
  echo "$how SIG$signal: the game ran on; SIG$ender ended it with status 0"
done
echo "ok"
