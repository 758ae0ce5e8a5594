#!/usr/bin/env bash
# Termination requests while the game's scripts would keep the player running: the sample pack
# with a handler that loops for ever (a plain loop, a loop that catches the stop with pcall,
# a loop in a coroutine, in a finalizer, in xpcall's message handler), that sets a minimum
# frame time of an hour, or that makes a long call of the string library (a backtracking
# search, a repetition of 2 GB) or of the engine's own text functions (the HTML coding and a
# replace over a text of 256 MB). SIGTERM, SIGINT or SIGHUP ends the player with status 0
# within seconds (under a second in the release build): the looping script is stopped past
# its grace ("script stopped: the player is ending" in the log, a few lines at most, not one
# for each piece of the engine's own work after it), the game's quit handler still runs, and
# the log ends as usual. Then, with no signal at all, a finalizer that loops at the game's
# end (its object kept in a global) holds the player's normal end (--frames) only for its
# grace.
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
# Generous for a loaded machine and the sanitizer build, whose teardown alone takes seconds
# there: the bound tells an end from none (a script that is not stopped never ends).
max_exit_ms=15000

# make_pack NAME FRAME_CODE QUIT_CODE: the sample whose user AI runs FRAME_CODE in its fifth
# frame and QUIT_CODE in onApplicationWillQuit.
make_pack() {
  local folder=$scratch/$1
  mkdir -p "$folder/work/app/native"
  copy_sample "$folder/sample"
  python3 - "$folder/sample/Sample.xml" "$2" "$3" <<'EOF'
import sys
path, frame, quit = sys.argv[1:4]
text = open(path).read()
anchor = 'this.nMusicFrame ( nFrame )\n'
assert anchor in text
text = text.replace(anchor, anchor + 'if nFrame == 5 then\nlog.message ( "SampleUser: frame 5" )\n' + frame + '\nend\n', 1)
handlers = '    <UserAI name="SampleUser">\n'
assert handlers in text
text = text.replace(handlers, handlers + '        <Handler name="onApplicationWillQuit">' + quit + '</Handler>\n', 1)
open(path, 'w').write(text)
EOF
  make_sample_pack "$folder/sample" "$folder/work/app/native/QelMain.qmk"
}

quit_handled='local n = 0
for i = 1, 100000 do n = n + 1 end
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
  wait_for_log "SampleUser: frame 5" "$pid" || {
    kill -0 "$pid" 2>/dev/null || fail "the player ended before its fifth frame ($pack)"
    fail "no fifth frame ($pack)"
  }
  # The script is well into its loop, or the frame into its wait.
  sleep 0.5
  sent=$(now_ms)
  kill -s "$signal" "$pid"
  # The repetition of 2 GB asks the allocator for its block first: the sanitizer build's
  # allocator clears the block's shadow (256 MB) before the script writes a byte, seconds on
  # a loaded machine. Its stop is checked by the log line below whatever the bound.
  bound=$max_exit_ms
  [ "$pack" = rep ] && bound=$((max_exit_ms * 3))
  while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - sent)) -lt "$bound" ]; do
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null && fail "still running ${bound}ms after SIG$signal ($pack)"
  status=0
  wait "$pid" || status=$?
  echo "$pack: ended $(($(now_ms) - sent))ms after SIG$signal"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$signal ($pack)"
  grep -q "Sent application message: onApplicationWillQuit to user: 0" "$log" || fail "no quit message ($pack)"
  grep -q "Average FPS : " "$log" || fail "the log did not end as usual ($pack)"
  case $pack in
  loop)
    grep -q "script stopped: the player is ending" "$log" || fail "the loop was not stopped ($pack)"
    grep -q "SampleUser: quit handled 100000" "$log" || fail "the quit handler did not run to its end ($pack)"
    ;;
  pcall)
    [ "$(grep -c "script stopped: the player is ending" "$log")" -ge 2 ] ||
      fail "the loop and the quit handler were not both stopped ($pack)"
    grep -q "SampleUser: quitting" "$log" || fail "the quit handler did not run ($pack)"
    ;;
  minframe)
    grep -q "script stopped" "$log" && fail "a script was stopped ($pack)"
    grep -q "SampleUser: quit handled 100000" "$log" || fail "the quit handler did not run to its end ($pack)"
    ;;
  *)
    grep -q "script stopped: the player is ending" "$log" || fail "the script was not stopped ($pack)"
    grep -q "SampleUser: quit handled 100000" "$log" || fail "the quit handler did not run to its end ($pack)"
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
while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - started)) -lt $((max_exit_ms + 10000)) ]; do
  sleep 0.01
done
kill -0 "$pid" 2>/dev/null && fail "still running with a finalizer looping at its end (kept)"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status (kept)"
grep -q "SampleUser: finalizer runs" "$log" || fail "the finalizer did not run (kept)"
grep -q "script stopped: the game's scripts are closing (a finalizer)" "$log" ||
  fail "the finalizer was not stopped (kept)"
grep -q "Average FPS : " "$log" || fail "the log did not end as usual (kept)"
echo "kept: the whole run of 8 frames took $(($(now_ms) - started))ms"
echo "ok"
