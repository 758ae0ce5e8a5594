#!/usr/bin/env bash
# Tables that hold each other, on the real player: the sample pack whose user AI, in three
# frames, adds two tables to each other 60 times each way and a table to itself 30 times.
# Each table value stops at 262,144 items with one warning a refused store, the player goes on
# framing, its memory stays within 512 MB of the same player running no such loop (without
# the bound the first frame took gigabytes and never ended), and SIGTERM ends it at once.
# Then a script that repeats that loop for ever is stopped by SIGTERM within its grace, as
# any loop of calls is: no copy outlasts it.
# Usage: table_bound_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
# Generous for a loaded machine and the sanitizer build (see script_stop_test.sh).
max_exit_ms=15000

# make_pack NAME FRAME_CODE: the sample whose user AI runs FRAME_CODE in each frame, with the
# frame's number in nFrame, and says "SampleUser: frame 9" in its ninth.
make_pack() {
  local folder=$scratch/$1
  mkdir -p "$folder/work/app/native"
  copy_sample_running "$folder/sample" "$2"'
if nFrame == 9 then log.message ( "SampleUser: frame 9" ) end'
  make_sample_pack "$folder/sample" "$folder/work/app/native/QelMain.qmk"
}

# The loop of the two tables, and of the table added to itself.
doubling='local hA, hB = table.newInstance ( ), table.newInstance ( )
table.add ( hA, 1 )
for i = 1, 60 do table.add ( hB, hA ) table.add ( hA, hB ) end
local hT = table.newInstance ( )
for i = 1, 30 do table.add ( hT, hT ) end'
make_pack control ''
make_pack bounded "if nFrame >= 5 and 8 > nFrame then
$doubling
log.message ( \"SampleUser: sizes \", table.getSize ( hA ), \" \", table.getSize ( hB ), \" \", table.getSize ( hT ) )
end"
make_pack forever "if nFrame == 5 then
log.message ( \"SampleUser: frame 5\" )
while true do
$doubling
end
end"

# run_until_frame_9 PACK: starts the player on the pack and waits for its ninth frame; sets
# pid, and peak to the player's peak resident memory then (kB).
run_until_frame_9() {
  rm -f "$log"
  cd "$scratch/$1/work"
  HOME=$scratch/home env --default-signal=INT "$player" --headless >"$scratch/out" 2>&1 &
  pid=$!
  wait_for_log "SampleUser: frame 9" "$pid" || fail "no ninth frame ($1)"
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
}

# stop_player PACK: SIGTERM, then the player ends with status 0 within the bound, its log
# ending as usual.
stop_player() {
  local sent
  sent=$(now_ms)
  kill -TERM "$pid"
  while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - sent)) -lt "$max_exit_ms" ]; do
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null && fail "still running ${max_exit_ms}ms after SIGTERM ($1)"
  status=0
  wait "$pid" || status=$?
  echo "$1: ended $(($(now_ms) - sent))ms after SIGTERM"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM ($1)"
  grep -q "Average FPS : " "$log" || fail "the log did not end as usual ($1)"
}

run_until_frame_9 control
control_peak=$peak
stop_player control

run_until_frame_9 bounded
echo "peak resident memory: ${peak} kB, ${control_peak} kB without the loops"
[ "$(grep -c "SampleUser: sizes 13 12 17" "$log")" -eq 3 ] || fail "the tables did not stop at the bound"
refused=$(grep -c "table.add : a table value of more than 262144 items, value not stored" "$log" || true)
[ "$refused" -eq $((3 * (96 + 13))) ] || fail "$refused refused stores logged, not one for each"
# The sanitizer build keeps freed blocks in its quarantine (256 MB) before reusing them.
[ "$peak" -lt $((control_peak + 524288)) ] || fail "peak resident memory ${peak} kB"
stop_player bounded

rm -f "$log"
cd "$scratch/forever/work"
HOME=$scratch/home env --default-signal=INT "$player" --headless >"$scratch/out" 2>&1 &
pid=$!
wait_for_log "SampleUser: frame 5" "$pid" || fail "no fifth frame (forever)"
# The script is well into its loop of copies.
sleep 0.5
stop_player forever
grep -q "script stopped: the player is ending" "$log" || fail "the loop was not stopped (forever)"
