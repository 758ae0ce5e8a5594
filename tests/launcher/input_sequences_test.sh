#!/usr/bin/env bash
# The real player in an X11 window managed by a real window manager (openbox) on a virtual X
# server of its own (Xvfb), clicked through real X events (xdotool) on the sample's Button
# "next" in three sequences that once lost clicks: a burst of clicks faster than the frames,
# a press held while the window is minimised or sent to another desktop, and a press whose
# pointer leaves the window before the press's frame. Every click that fits the input
# queue is answered whole, and every click after each sequence is answered.
# Usage: input_sequences_test.sh qel-player qel-make-sample app/sample x11_client
set -euo pipefail
player=$1
maker=$2
sample=$3
x11_client=$4
source "$(dirname "$0")/player_support.sh"
require_tools Xvfb xdotool xwininfo openbox
make_scratch
start_xvfb
kill_at_exit pid KILL

# The sample, whose user AI logs every press and release, and logs each click that reached
# the Button's on-clicked action in the next frame.
make_logging_sample

# openbox's default configuration binds presses in client windows (click to focus): its
# synchronous grab on the player's window loses presses of a fast burst before any client
# sees them (the player's own X connection then reads 37 to 39 presses of 40), and no client
# can answer those. Without mouse bindings openbox grabs no button there, and still manages
# the window: placement, focus, minimising and desktops.
cat >"$scratch/rc.xml" <<'RC'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>2</number></desktops>
  <mouse></mouse>
  <keyboard></keyboard>
</openbox_config>
RC
start_window_manager openbox --config-file "$scratch/rc.xml"

# xdotool closes the window by destroying it: Mesa then leaks a reply inside libxcb.
HOME=$scratch/home LSAN_OPTIONS=suppressions=$here/destroyed_window.supp \
  "$player" >"$scratch/player.out" 2>&1 &
pid=$!
id=$(wait_for_window)

presses() { grep -c "] ... SampleUser.onMouseButtonDown 0 " "$log" || true; }
releases() { grep -c "] ... SampleUser.onMouseButtonUp 0" "$log" || true; }
clicks() { grep -c "] ... SampleUser: clicked" "$log" || true; }
# The sample's mover logs its place every hundred frames.
hundreds_of_frames() { grep -c "] ... SampleMover: at " "$log" || true; }
# counted P R C: true when the log holds at least P presses, R releases and C clicks.
counted() { [ "$(presses)" -ge "$1" ] && [ "$(releases)" -ge "$2" ] && [ "$(clicks)" -ge "$3" ]; }
# Waits (wait_until's bound) until the log holds that many presses, releases and clicks.
wait_for() { wait_until -p "$pid" counted "$@"; }
# Waits until the game has run the next hundred frames.
wait_for_frames() {
  wait_for_log -n $(($(hundreds_of_frames) + 1)) "] ... SampleMover: at " "$pid" ||
    fail "the game did not run ($wait_failure)"
}
# The window's top-left corner on the screen, as X,Y.
window_place() {
  xwininfo -id "$id" 2>/dev/null |
    sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p; s/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p' |
    paste -sd,
}
# Waits (bounded) until the window is mapped again, has the focus and is back at the place
# $2: xdotool's restores return before that, and a click made meanwhile reaches another
# window, if any. openbox animates a restore from a minimised state (its theme's
# animateIconify, on by default): the window is mapped and focused within a few
# milliseconds, then for about 165 ms its frame grows and slides up from below the screen's
# bottom edge to its place. A click aimed at the window meanwhile (xdotool reads where the
# window is, then moves the pointer there) is aimed below the window's place, often off the
# screen (the pointer stops at its bottom edge), and the window has moved on by the time
# the press comes: the X server gives that press to the root window. The X server and
# openbox do so for any client: a plain X client (xev) minimised with a press held in this
# sequence and clicked as soon as it was mapped and focused got none of 6 presses (each went
# to the root window), 100 ms later 1 of 6, 250 ms later 6 of 6, and with animateIconify
# off 6 of 6 at once. The test clicked as soon as the window was mapped and focused before:
# on a fast, quiet machine that click came within the animation and was lost. A user clicks
# where the window is drawn once it is there, and so does the test now.
wait_until_shown() {
  wait_until -p "$pid" shown_at "$2" ||
    fail "$1: the window did not come back to $2 (it is at $(window_place); $wait_failure)"
}
# shown_at X,Y: true when the window is mapped, has the focus and lies at X,Y.
shown_at() {
  xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && [ "$(window_place)" = "$1" ]
}
# The pixel (576, 525) of the 1024 x 600 window is inside the Button "next".
click_next() {
  local p r c
  p=$(presses) r=$(releases) c=$(clicks)
  xdotool mousemove --window "$id" 576 525 click 1
  wait_for $((p + 1)) $((r + 1)) $((c + 1)) || fail "$1: a click after it was not answered ($wait_failure)"
}

# 1. A burst of 40 clicks a millisecond apart: each frame takes one button change, the rest
# wait in the queue of 64 events. The queue is drained once the counts stay the same through
# a hundred frames, however long the frames take: a frame that builds GL programs, as those
# after the first click do, takes seconds on a busy machine, and a wait of a fixed time read
# the counts before the game had taken the burst.
xdotool mousemove --window "$id" 576 525
xdotool click --repeat 40 --delay 1 1
# burst_taken: true once the counts stayed the same through the next hundred frames.
last=
burst_taken() {
  local before=$last
  wait_for_frames
  last="$(presses) $(releases) $(clicks)"
  [ "$last" = "$before" ]
}
wait_until -p "$pid" burst_taken || fail "the counts of the burst did not settle ($wait_failure)"
read -r p r c <<<"$(presses) $(releases) $(clicks)"
echo "burst of 40: $p presses, $r releases, $c clicks"
[ "$p" -eq "$r" ] && [ "$p" -eq "$c" ] || fail "the burst left a lone press or release"
[ "$p" -ge 31 ] || fail "only $p clicks of the burst were kept"
for _ in 1 2 3; do click_next "the burst"; done

# 2. A press held while the window is minimised, then while it is on another desktop: the
# press ends with the window, released where it was, and the script gets that release before
# the game pauses (not once the window is back); the clicks after the restore count.
pauses() { grep -c "] ... SampleUser.onApplicationWillPause" "$log" || true; }
xdotool set_num_desktops 2
for loss in minimise desktop; do
  read -r p r c <<<"$(presses) $(releases) $(clicks)"
  paused=$(pauses)
  place=$(window_place)
  xdotool mousemove --window "$id" 576 525 mousedown 1
  wait_for $((p + 1)) "$r" "$c" || fail "$loss: the press was not answered ($wait_failure)"
  if [ "$loss" = minimise ]; then
    xdotool windowminimize "$id"
  else
    xdotool set_desktop 1 2>/dev/null
  fi
  wait_for $((p + 1)) $((r + 1)) "$c" ||
    fail "$loss: the script did not get the release before the pause ($wait_failure)"
  wait_for_log -n $((paused + 1)) "] ... SampleUser.onApplicationWillPause" "$pid" ||
    fail "$loss: the game did not pause ($wait_failure)"
  xdotool mouseup 1
  if [ "$loss" = minimise ]; then
    xdotool windowactivate "$id" 2>/dev/null
  else
    xdotool set_desktop 0 2>/dev/null
  fi
  wait_until_shown "$loss" "$place"
  wait_for $((p + 1)) $((r + 1)) "$c" || fail "$loss: the press did not end ($wait_failure)"
  for _ in 1 2 3; do click_next "$loss"; done
done

# 3. A press whose pointer is dragged out of the window and released there before the
# press's frame: the press is answered where it happened.
for _ in 1 2 3 4 5; do
  read -r p r c <<<"$(presses) $(releases) $(clicks)"
  xdotool mousemove --window "$id" 576 525 mousedown 1 mousemove 1270 790 mouseup 1
  wait_for $((p + 1)) $((r + 1)) "$c" || fail "a press that left the window was not answered ($wait_failure)"
done
for _ in 1 2 3; do click_next "the presses that left"; done

xdotool windowclose "$id"
wait_for_end "$pid" "its window was closed"
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "input sequences test passed"
