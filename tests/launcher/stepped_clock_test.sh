#!/usr/bin/env bash
# The real player times its frames on a clock that never steps. libfaketime steps its wall
# clock (and leaves the monotonic clock alone) while the game runs, 100 frames in:
# 1. back one hour, as NTP at boot or a user's date -s may;
# 2. to 2106-02-07 06:28:16 UTC, where the seconds since 1970 pass 2^32.
# Each time the game goes on presenting its frames and ends by itself after the 400 asked
# for, with status 0, as it does without a step; the log's stamps, wall time, take the step.
# Usage: stepped_clock_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
#        path/to/libfaketime.so.1
set -euo pipefail
player=$1
maker=$2
sample=$3
faketime=$4
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
show_failure() { tail -n 20 "$log" 2>/dev/null || true; }
# No sound device (OpenAL Soft has no driver of that name; the player says "OpenAL could not
# be initialized." and plays on). OpenAL Soft's null driver paces its mixer on the wall
# clock: once that clock steps back its device no longer closes (the player's end would wait
# on it), a matter of that library's timing, not the player's.
export ALSOFT_DRIVERS=none
[ -r "$faketime" ] || fail "libfaketime is missing ($faketime): scripts/install-deps.sh installs the faketime package"
make_sample_pack

# The game's progress: a mover line every 100 frames. The waits count on this shell's clock,
# which no step reaches.
mover='SampleMover: at'
# The seconds between the log's first stamp and the stamp of its last mover line, between
# -12 and 12 hours (the stamps give no year; a day's change counts as such).
stamp_move() {
  awk '
    function seconds(line) { return substr(line, 8, 2) * 3600 + substr(line, 11, 2) * 60 + substr(line, 14, 2) }
    NR == 1 { first = seconds($0) }
    /SampleMover: at/ { last = seconds($0) }
    END { d = last - first; if (d > 43200) d -= 86400; if (d < -43200) d += 86400; print d }' "$log"
}

# What the step is|the step, a libfaketime offset from the real time or a time. The stamp
# file is read at every call: the step is taken at once.
cases=(
  "back one hour|-1h"
  "past 2106|@2106-02-07 06:28:16"
)
for case in "${cases[@]}"; do
  IFS='|' read -r what step <<<"$case"
  rm -f "$log"
  echo "+0" >"$scratch/stamp"
  # The sanitizer build's runtime must otherwise be the first library of the process.
  HOME=$scratch/home TZ=UTC LD_PRELOAD=$faketime FAKETIME_TIMESTAMP_FILE=$scratch/stamp FAKETIME_NO_CACHE=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    "$player" --headless --frames 400 >"$scratch/out" 2>&1 &
  pid=$!
  wait_for_log "$mover" "$pid" || fail "$what: the game did not run ($wait_failure)"
  echo "$step" >"$scratch/stamp"
  wait_for_log -n 3 "$mover" "$pid" ||
    fail "$what: the frames stopped when the wall clock stepped ($(log_lines "$mover")00 frames in all; $wait_failure)"
  wait_for_end "$pid" "its 400 frames, the wall clock stepped $what"
  pid=
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $(cat "$scratch/out")"
  # The log's stamps, wall time, took the step.
  case $step in
  -1h)
    moved=$(stamp_move)
    [ "$moved" -lt -3000 ] || fail "$what: the log's stamps moved $moved s: the wall clock did not step"
    ;;
  *) grep -q '^\[02/07 06:2[89]:' "$log" || fail "$what: no line stamped after the step: the wall clock did not step" ;;
  esac
done
echo "PASS"
