#!/usr/bin/env bash
# Termination requests while the game's scripts would keep the player running: the sample pack
# with a handler that loops for ever (a plain loop, a loop that catches the stop with pcall),
# or that sets a minimum frame time of an hour. SIGTERM, SIGINT or SIGHUP ends the player with
# status 0 within seconds (under a second in the release build): the looping script is
# stopped past its grace ("script stopped: the player is ending" in the log), the game's quit
# handler still runs, and the log ends as usual.
# Usage: script_stop_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
scratch=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home"
log=$scratch/home/QelClient.log
fail() {
  echo "FAIL: $*"
  cat "$log" 2>/dev/null || true
  exit 1
}
# Generous for a loaded machine and the sanitizer build, whose teardown alone takes seconds
# there: the bound tells an end from none (a script that is not stopped never ends).
max_exit_ms=15000
now_ms() { date +%s%3N; }

# make_pack NAME FRAME_CODE QUIT_CODE: the sample whose user AI runs FRAME_CODE in its fifth
# frame and QUIT_CODE in onApplicationWillQuit.
make_pack() {
  local folder=$scratch/$1
  mkdir -p "$folder/sample" "$folder/work/app/native"
  cp -r "$sample"/. "$folder/sample/"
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
  "$maker" "$folder/sample" "$folder/work/app/native/QelMain.qmk" >/dev/null || fail "the pack $1 was not built"
}

quit_handled='local n = 0
for i = 1, 100000 do n = n + 1 end
log.message ( "SampleUser: quit handled ", n )'
make_pack loop 'while true do end' "$quit_handled"
make_pack pcall 'while true do pcall ( function ( ) while true do end end ) end' \
  'log.message ( "SampleUser: quitting" )
while true do end'
make_pack minframe 'application.setMinFrameTime ( 3600 )' "$quit_handled"

for case in loop:TERM pcall:INT minframe:HUP; do
  pack=${case%%:*}
  signal=${case##*:}
  rm -f "$log"
  cd "$scratch/$pack/work"
  # A job this shell starts in the background has SIGINT ignored, which the player keeps.
  HOME=$scratch/home env --default-signal=INT "$player" --headless >"$scratch/out" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    grep -q "SampleUser: frame 5" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "the player ended before its fifth frame ($pack)"
    sleep 0.05
  done
  grep -q "SampleUser: frame 5" "$log" || fail "no fifth frame ($pack)"
  # The script is well into its loop, or the frame into its wait.
  sleep 0.5
  sent=$(now_ms)
  kill -s "$signal" "$pid"
  while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - sent)) -lt "$max_exit_ms" ]; do
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null && fail "still running ${max_exit_ms}ms after SIG$signal ($pack)"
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
  esac
done
echo "ok"
