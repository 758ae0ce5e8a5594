# Sourced by the tests that run the player in a window on a virtual X server of their own.
# They define scratch (a scratch folder), log (the player's log) and fail (report and exit).

# Starts Xvfb; it picks a free display number and writes it to the descriptor once it is
# ready: no race with the other tests' servers. Sets xvfb (its process) and DISPLAY.
# -noreset: a server that resets when its last client leaves refuses connections meanwhile.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
  done
  [ -s "$scratch/display" ] || { cat "$scratch/xvfb.log"; fail "Xvfb did not start"; }
  export DISPLAY=:$(head -n 1 "$scratch/display")
}

# Waits until the player's window shows and has presented frames for a while; prints its id.
wait_for_window() {
  local id=
  for _ in $(seq 600); do
    if grep -q "Created player 0" "$log" 2>/dev/null; then
      id=$(xdotool search --name '^Qel Player$' 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && break
    fi
    sleep 0.05
  done
  [ -n "$id" ] || fail "no player window"
  # The first frame compiles the scene's programs, each logged: once the scene is loaded and
  # the log has been quiet for a second, frames are being presented, however busy the machine.
  local size= last=
  for _ in $(seq 120); do
    size=$(stat -c %s "$log" 2>/dev/null || echo 0)
    if [ "$size" = "$last" ] && grep -q "] ... Scene '.*' reinitialized" "$log"; then
      break
    fi
    last=$size
    sleep 1
  done
  echo "$id"
}

# Builds the sample of folder $2 into the pack $3 with the pack tool $1, its user AI logging
# what the window tests count: every press and release ("SampleUser.onMouseButtonDown 0 X Y",
# "SampleUser.onMouseButtonUp 0"), each click that reached the Button's on-clicked action
# (which sets the title's text to "Clicked"; "SampleUser: clicked" in the next frame), each
# frame run while the button is held ("SampleUser: held"), and the game's pause and resume
# ("SampleUser.onApplicationWillPause", "SampleUser.onApplicationHasResumed").
make_logging_sample() {
  local maker=$1 sample=$2 pack=$3
  rm -rf "$scratch/logging-sample"
  cp -R "$sample" "$scratch/logging-sample"
  python3 - "$scratch/logging-sample/Sample.xml" <<'EDIT' || fail "the sample could not be changed"
import sys
path = sys.argv[1]
text = open(path).read()
variable = '<Variable name="nMusicFrame"/>'
frame = '<Handler name="onEnterFrame">local nFrame = this.nMusicFrame ( ) + 1'
down = '<Handler name="onMouseButtonDown"'
downLog = '>log.message ( "SampleUser.onMouseButtonDown "'
assert variable in text and frame in text and down in text and downLog in text
text = text.replace(variable, variable + '<Variable name="nHeld"/>', 1)
text = text.replace(frame, '''<Handler name="onEnterFrame">local hTitle = hud.getComponent ( this.getUser ( ), "sample.title" )
if hTitle and hud.getLabelText ( hTitle ) == "Clicked" then
    log.message ( "SampleUser: clicked" )
    hud.setLabelText ( hTitle, "waiting" )
end
if this.nHeld ( ) == 1 then
    log.message ( "SampleUser: held" )
end
local nFrame = this.nMusicFrame ( ) + 1''', 1)
text = text.replace(downLog, '''>if nButton == 0 then this.nHeld ( 1 ) end
log.message ( "SampleUser.onMouseButtonDown "''', 1)
text = text.replace(down, '''<Handler name="onMouseButtonUp" parameters="nButton, nPointX, nPointY, nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ">if nButton == 0 then this.nHeld ( 0 ) end
log.message ( "SampleUser.onMouseButtonUp ", nButton )</Handler>
        <Handler name="onApplicationWillPause">log.message ( "SampleUser.onApplicationWillPause" )</Handler>
        <Handler name="onApplicationHasResumed">log.message ( "SampleUser.onApplicationHasResumed" )</Handler>
        ''' + down, 1)
open(path, 'w').write(text)
EDIT
  "$maker" "$scratch/logging-sample" "$pack" >/dev/null || fail "the sample pack was not built"
}
