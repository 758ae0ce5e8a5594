#!/usr/bin/env bash
# Termination requests while the game's scripts would keep the player running: the sample pack
# with a handler that loops for ever (a plain loop, a loop that catches the stop with pcall,
# a loop in a coroutine, in a finalizer, in xpcall's message handler), that sets a minimum
# frame time of an hour, or that makes a long call of the string library (a backtracking
# search, a repetition of 2 GB) or of the engine's own text functions (the HTML coding and a
# replace over a text of 256 MB). After SIGTERM, SIGINT or SIGHUP the game quits within
# seconds (under a second in the release build): the looping script is stopped past its grace
# ("script stopped: the player is ending" in the log, a few lines at most, not one for each
# piece of the engine's own work after it), the game's quit handler still runs; the player
# ends with status 0 and the log ends as usual. Then, with no signal at all, a finalizer that
# loops at the game's end (its object kept in a global) holds the player's normal end
# (--frames) only for its grace.
# Usage: script_stop_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
show_failure() {
  cat "$scratch/out" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}
# The most the game may take to quit after the signal, or a finalizer to be stopped after it
# began: generous for a loaded machine and the sanitizer build, the bound tells a stop from
# none (a script that is not stopped never lets the game quit). The player's end after that,
# the engine's usual teardown, has wait_for_end's bound: on a loaded machine the sanitizer
# build's takes tens of seconds where the game's scripts hold much memory.
max_stop_seconds=20

# make_pack NAME FRAME_CODE QUIT_CODE: the sample whose user AI runs FRAME_CODE in its fifth
# frame and QUIT_CODE in onApplicationWillQuit.
make_pack() {
  local folder=$scratch/$1
  mkdir -p "$folder/work/app/native"
  copy_sample_running "$folder/sample" 'if nFrame == 5 then
log.message ( "SampleUser: frame 5" )
'"$2"'
end' "$3"
  make_sample_pack "$folder/sample" "$folder/work/app/native/QelMain.qmk"
}

# The quit handler's work ends well within its grace however loaded the machine is: the grace
# counts real time, of which a loaded machine may give the player little.
quit_handled='local n = 0
for i = 1, 1000 do n = n + 1 end
log.message ( "SampleUser: quit handled ", n )'
make_pack loop 'while true do end' "$quit_handled"
make_pack pcall 'while true do pcall ( function ( ) while true do end end ) end' \
  'log.message ( "SampleUser: quitting" )
while true do end'
make_pack minframe 'application.setMinFrameTime ( 3600 )' "$quit_handled"
make_pack coroutine 'coroutine.wrap ( function ( ) while true do end end ) ( )' "$quit_handled"
make_pack finalizer 'local p = newproxy ( true )
getmetatable ( p ).__gc = function ( ) while true do end end
p = nil
collectgarbage ( )' "$quit_handled"
make_pack xpcall 'xpcall ( function ( ) while true do end end, function ( ) while true do end end )' "$quit_handled"
make_pack find 'string.find ( string.rep ( "a", 100000 ), ".-.-.-b" )' "$quit_handled"
make_pack rep 'string.rep ( "ab", 1073741000 )' "$quit_handled"
make_pack encode 'string.encodeHTML ( string.rep ( string.char ( 60, 32 ), 134217728 ) )' "$quit_handled"
make_pack replace 'string.replace ( string.rep ( "ab", 134217728 ), "a", "xyz" )' "$quit_handled"
make_pack kept 'keptProxy = newproxy ( true )
getmetatable ( keptProxy ).__gc = function ( ) log.message ( "SampleUser: finalizer runs" ) while true do end end' \
  'log.message ( "SampleUser: quitting" )'

for case in loop:TERM pcall:INT minframe:HUP coroutine:TERM finalizer:INT xpcall:HUP find:TERM rep:TERM \
  encode:TERM replace:INT; do
  pack=${case%%:*}
  signal=${case##*:}
  rm -f "$log"
  cd "$scratch/$pack/work"
  # A job this shell starts in the background has SIGINT ignored, which the player keeps.
  HOME=$scratch/home env --default-signal=INT "$player" --headless >"$scratch/out" 2>&1 &
  pid=$!
  wait_for_log "SampleUser: frame 5" "$pid" || fail "no fifth frame ($pack; $wait_failure)"
  # The script is well into its loop, or the frame into its wait (a signal that comes before
  # it stops the loop as well).
  sleep 0.5
  sent=$(now_ms)
  kill -s "$signal" "$pid"
  # The repetition of 2 GB asks the allocator for its block first: the sanitizer build's
  # allocator clears the block's shadow (256 MB) before the script writes a byte, seconds on
  # a loaded machine. Its stop is checked by the log line below whatever the bound.
  bound=$max_stop_seconds
  [ "$pack" = rep ] && bound=$((max_stop_seconds * 3))
  wait_for_log -t "$bound" "Sent application message: onApplicationWillQuit" "$pid" ||
    fail "the game did not quit after SIG$signal ($pack; $wait_failure)"
  quit=$(now_ms)
  wait_for_end "$pid" "SIG$signal ($pack)"
  echo "$pack: the game quit $((quit - sent))ms after SIG$signal, the player ended $(($(now_ms) - sent))ms after it"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$signal ($pack)"
  grep -q "Sent application message: onApplicationWillQuit to user: 0" "$log" || fail "no quit message ($pack)"
  grep -q "Average FPS : " "$log" || fail "the log did not end as usual ($pack)"
  case $pack in
  loop)
    grep -q "script stopped: the player is ending" "$log" || fail "the loop was not stopped ($pack)"
    grep -q "SampleUser: quit handled 1000" "$log" || fail "the quit handler did not run to its end ($pack)"
    ;;
  pcall)
    [ "$(grep -c "script stopped: the player is ending" "$log")" -ge 2 ] ||
      fail "the loop and the quit handler were not both stopped ($pack)"
    grep -q "SampleUser: quitting" "$log" || fail "the quit handler did not run ($pack)"
    ;;
  minframe)
    grep -q "script stopped" "$log" && fail "a script was stopped ($pack)"
    grep -q "SampleUser: quit handled 1000" "$log" || fail "the quit handler did not run to its end ($pack)"
    ;;
  *)
    grep -q "script stopped: the player is ending" "$log" || fail "the script was not stopped ($pack)"
    grep -q "SampleUser: quit handled 1000" "$log" || fail "the quit handler did not run to its end ($pack)"
    ;;
  esac
  # One stopped script, and the engine's own work after it in that frame: a few lines, not
  # one for every registration and chunk of the engine re-made at the shutdown.
  stops=$(grep -c "script stopped" "$log" || true)
  echo "$pack: $stops 'script stopped' lines"
  [ "$stops" -le 6 ] || fail "$stops 'script stopped' lines ($pack)"
done

# The finalizer kept to the end, with no signal: --frames ends the player, whose close of the
# game's scripts stops the finalizer past its grace.
rm -f "$log"
cd "$scratch/kept/work"
started=$(now_ms)
HOME=$scratch/home "$player" --headless --frames 8 >"$scratch/out" 2>&1 &
pid=$!
wait_for_log "SampleUser: finalizer runs" "$pid" || fail "the finalizer did not run (kept; $wait_failure)"
looping=$(now_ms)
wait_for_log -t "$max_stop_seconds" "script stopped: the game's scripts are closing (a finalizer)" "$pid" ||
  fail "the finalizer was not stopped (kept; $wait_failure)"
stopped=$(now_ms)
wait_for_end "$pid" "its 8 frames, with a finalizer looping at its end (kept)"
pid=
[ "$status" -eq 0 ] || fail "exit status $status (kept)"
grep -q "Average FPS : " "$log" || fail "the log did not end as usual (kept)"
echo "kept: the finalizer was stopped $((stopped - looping))ms after it began; the whole run of 8 frames took $(($(now_ms) - started))ms"
echo "ok"
