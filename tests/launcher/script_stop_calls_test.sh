#!/usr/bin/env bash
# Termination requests while the game's scripts loop on long library calls that do not look
# at the stop (a collection of two million tables, also from a finalizer, string.format of a
# 50 MB text, table.copy of 250,000 texts of 200 bytes: as long a call as a table value's
# bound of 262,144 items allows; loadfile of a name of 100 MB, require through a search path
# of 100 names of 1 MB, which are refused as soon as they are seen to be longer than a path
# may be), or wait on a read of the chunk loader
# (loadfile or dofile of a named pipe in the game's folder that nobody writes to; standard
# input is no file of the game's, and is refused at once). The end of
# the grace is a moment: the loop ends with the call in progress then, so it makes no more
# turns after the signal than the grace holds, whatever the count of its instructions; the
# read ends on the request. After SIGTERM or SIGINT the game quits within seconds (under a
# second in the release build), with a few "script stopped" lines at most, and the player ends
# with status 0.
# Usage: script_stop_calls_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
kill_at_exit holder
show_failure() {
  cat "$scratch/out" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}
# The most the game may take to quit after the signal, beyond the call in progress at the end
# of the grace (at most two turns of the loop, as long as the turns before the signal took):
# generous for a loaded machine and the sanitizer build, the bound tells a stop from none. The
# player's end after that, the engine's usual teardown (two million tables freed, under the
# sanitizers), has wait_for_end's bound.
max_stop_seconds=20

# make_pack NAME FRAME_CODE: the sample whose user AI runs FRAME_CODE in its fifth frame
# and logs in onApplicationWillQuit.
make_pack() {
  local folder=$scratch/$1
  mkdir -p "$folder/work/app/native"
  copy_sample_running "$folder/sample" 'if nFrame == 5 then
'"$2"'
end' 'log.message ( "SampleUser: quit handled" )'
  make_sample_pack "$folder/sample" "$folder/work/app/native/QelMain.qmk"
}

# Each turn of a loop logs one line, then makes its long call.
make_pack collect 'BIG = { }
for i = 1, 2000000 do BIG [ i ] = { } end
while true do log.message ( "SampleUser: turn" ) collectgarbage ( ) end'
make_pack finalizer 'BIG = { }
for i = 1, 2000000 do BIG [ i ] = { } end
local p = newproxy ( true )
getmetatable ( p ).__gc = function ( ) while true do log.message ( "SampleUser: turn" ) collectgarbage ( ) end end
p = nil
collectgarbage ( )'
make_pack format 'local s = string.rep ( "a", 50000000 )
while true do log.message ( "SampleUser: turn" ) local t = string.format ( "%s", s ) end'
make_pack copy 'local t = table.newInstance ( )
local s = string.rep ( "a", 200 )
table.reserve ( t, 250000 )
for i = 1, 250000 do table.add ( t, s .. i ) end
local u = table.newInstance ( )
while true do log.message ( "SampleUser: turn" ) table.copy ( u, t ) end'
# Names of files far longer than a path may be: one of 100 MB, and a search path of 100
# names of 1 MB that require tries in turn. Here the line ends the turn: the signal comes as
# the next call begins.
make_pack longname 'local n = string.rep ( "x/../", 20000000 ) .. "y.lua"
while true do local f, m = loadfile ( n ) log.message ( "SampleUser: turn" ) end'
make_pack longpath 'LUA_PATH = string.rep ( string.rep ( "x/../", 200000 ) .. "?;", 100 )
while true do pcall ( require, "nothing" ) log.message ( "SampleUser: turn" ) end'
make_pack loadfile 'local f, m = loadfile ( )
log.message ( "SampleUser: stdin gave ", m )
log.message ( "SampleUser: reading" )
f, m = loadfile ( "input.lua" )
log.message ( "SampleUser: loadfile gave ", m )'
make_pack dofile 'log.message ( "SampleUser: reading" )
dofile ( "input.lua" )'

# run_case PACK SIGNAL INPUT: the player on the pack, standard input null, with INPUT (pipe) a
# named pipe whose writer never writes as input.lua in the game's folder, SIGNAL sent once the
# fifth frame's work is under way.
# Sets turn_ms (how long the loop's turn before the signal took) and turns_at_signal.
run_case() {
  local pack=$1 signal=$2 input=$3
  rm -f "$log"
  cd "$scratch/$pack/work"
  if [ "$input" = pipe ]; then
    local fifo
    fifo=$(game_folder "$scratch/$pack/work/app/native/QelMain.qmk" QelSample "$scratch/home")/input.lua
    mkdir -p "$(dirname "$fifo")"
    rm -f "$fifo"
    mkfifo "$fifo"
    # Held open for writing (and reading, so that the open does not wait) before the player
    # opens it: its reads then wait rather than meet the end.
    sleep 600 <>"$fifo" &
    holder=$!
  fi
  # A job this shell starts in the background has SIGINT ignored, which the player keeps.
  HOME=$scratch/home env --default-signal=INT "$player" --headless </dev/null >"$scratch/out" 2>&1 &
  pid=$!
  turn_ms=0
  if [ "$input" = pipe ]; then
    wait_for_log "SampleUser: reading" "$pid" || fail "no read ($pack; $wait_failure)"
    wait_until -p "$pid" waiting_on "$pid" "$fifo" || fail "the read did not begin ($pack; $wait_failure)"
  else
    # The loop's first turns may take longer, as they touch their memory first: from the
    # third on it turns at its pace, which the time of the fourth tells (seconds under the
    # sanitizers on a loaded machine). The signal comes as that one's call begins.
    wait_for_log -n 3 "SampleUser: turn" "$pid" || fail "no loop ($pack; $wait_failure)"
    local begun
    begun=$(now_ms)
    wait_for_log -n 4 "SampleUser: turn" "$pid" || fail "the loop stopped ($pack; $wait_failure)"
    turn_ms=$(($(now_ms) - begun))
  fi
  turns_at_signal=$(log_lines "SampleUser: turn")
  local sent quit bound=$((max_stop_seconds + (2 * turn_ms + 999) / 1000))
  # A file call of a name too long for a path is refused at once, whatever its length: the
  # call in progress adds nothing to the stop.
  case $pack in long*) bound=$max_stop_seconds ;; esac
  sent=$(now_ms)
  kill -s "$signal" "$pid"
  wait_for_log -t "$bound" "Sent application message: onApplicationWillQuit" "$pid" ||
    fail "the game did not quit after SIG$signal ($pack; $wait_failure)"
  quit=$(now_ms)
  wait_for_end "$pid" "SIG$signal ($pack)"
  echo "$pack: the game quit $((quit - sent))ms after SIG$signal, the player ended $(($(now_ms) - sent))ms after it"
  pid=
  if [ -n "$holder" ]; then
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    holder=
  fi
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$signal ($pack)"
  grep -q "SampleUser: quit handled" "$log" || fail "the quit handler did not run ($pack)"
  grep -q "Average FPS : " "$log" || fail "the log did not end as usual ($pack)"
  local stops
  stops=$(log_lines "script stopped")
  echo "$pack: $stops 'script stopped' lines"
  [ "$stops" -le 5 ] || fail "$stops 'script stopped' lines ($pack)"
}

for case in collect:TERM finalizer:INT format:TERM copy:TERM longname:TERM longpath:HUP; do
  pack=${case%%:*}
  run_case "$pack" "${case##*:}" null
  grep -q "script stopped: the player is ending" "$log" || fail "the loop was not stopped ($pack)"
  # The grace (0.3 s) holds the turns of 0.3 s and the one in progress at its end: a few to
  # thirty here, where a turn takes 10 ms or more. A grace counted in instructions looked at
  # the clock first a thousand of them after the request, ten in a turn or fewer: a hundred
  # turns or more.
  turns_after=$(($(log_lines "SampleUser: turn") - turns_at_signal))
  echo "$pack: a turn took ${turn_ms}ms before the signal; $turns_after turns after it"
  [ "$turns_after" -le 60 ] || fail "$turns_after turns after the signal, of ${turn_ms}ms each before it ($pack)"
  case $pack in
  long*)
    grep -q "' is longer than a path may be: the game reaches no such file" "$log" ||
      fail "the long name was walked, not refused at once ($pack)"
    ;;
  esac
done

for case in loadfile:TERM dofile:INT; do
  pack=${case%%:*}
  run_case "$pack" "${case##*:}" pipe
  case $pack in
  loadfile)
    grep -q "SampleUser: stdin gave cannot read stdin: No such file or directory" "$log" ||
      fail "standard input was not refused ($pack)"
    grep -q "SampleUser: loadfile gave cannot read input.lua: Interrupted system call" "$log" ||
      fail "the read did not end as interrupted ($pack)"
    ;;
  dofile)
    grep -q "cannot read input.lua: Interrupted system call" "$log" || fail "the read did not end as interrupted ($pack)"
    ;;
  esac
done
echo "ok"
