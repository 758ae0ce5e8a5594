#!/usr/bin/env bash
# The real player's window under window managers that treat it differently, on a virtual X
# server of its own (Xvfb): none at all, twm (focus follows the pointer, no click to focus),
# fluxbox (ignores the size hints) and openbox as installed (click to focus, keeps the size).
# Under each, through real X events (xdotool) and another client (x11_client):
# - the window made 1200x700 and 900x500: the frame stays the display size, centred, the rest
#   of the window black, and a click lands on what is drawn under the pointer;
# - the focus given to another window while the button is held: the script still gets the
#   release, then the game pauses; a click on the paused window takes the focus back, resumes
#   the game and is itself answered;
# - another client's keyboard grab while the button is held: the press goes on, the game
#   runs, and the release comes with the button's.
# Usage: window_manager_test.sh qel-player qel-make-sample app/sample x11_client
set -euo pipefail
player=$1
maker=$2
sample=$3
x11_client=$4
source "$(dirname "$0")/player_support.sh"
require_tools Xvfb xdotool xwininfo import twm fluxbox openbox
make_scratch
start_xvfb
kill_at_exit pid KILL
kill_at_exit other
# Failures name the window manager they came under.
fail_context=
make_logging_sample

count() { grep -c "] ... SampleUser$1" "$log" || true; }
presses() { count ".onMouseButtonDown 0 "; }
releases() { count ".onMouseButtonUp 0"; }
clicks() { count ": clicked"; }
held() { count ": held"; }
pauses() { count ".onApplicationWillPause"; }
resumes() { count ".onApplicationHasResumed"; }
# reaches COUNTER N: true when the counter COUNTER (a function above) is at least N.
reaches() { [ "$($1)" -ge "$2" ]; }
# Waits (wait_until's bound) until the counter $1 reaches $2.
wait_count() { wait_until -p "$pid" reaches "$1" "$2"; }
# The events the log holds, in their order: presses, releases, clicks, pauses and resumes
# (not the frames run while the button is held, one a frame).
events() { grep "] ... SampleUser" "$log" | grep -v "SampleUser: held$" || true; }
# click_failed MESSAGE P R C: fails with MESSAGE, the counts of presses, releases and clicks
# before the click (P, R and C) and now, and the events the log holds.
click_failed() {
  fail "$1
presses $2 -> $(presses), releases $3 -> $(releases), clicks $4 -> $(clicks); the events in the log:
$(events)"
}
# wait_click WHAT P R C: waits for the whole click WHAT that followed the counts P, R and C (of
# presses, releases and clicks): its press and its release, which the next step's counts must
# not meet on its way; then checks that it was one press and one release.
wait_click() {
  wait_count presses $(($2 + 1)) && wait_count releases $(($3 + 1)) ||
    click_failed "$1 was not answered ($wait_failure)" "$2" "$3" "$4"
  [ "$(presses)" -eq $(($2 + 1)) ] && [ "$(releases)" -eq $(($3 + 1)) ] ||
    click_failed "$1: not one press and one release" "$2" "$3" "$4"
}

# The window's inner size, as WIDTHxHEIGHT.
window_size() { xwininfo -id "$id" | sed -n 's/^ *Width: \([0-9]*\)$/\1/p; s/^ *Height: \([0-9]*\)$/\1/p' | paste -sd x; }
# window_is SIZE: true when the window's inner size is SIZE.
window_is() { [ "$(window_size)" = "$1" ]; }

# A click at the frame's pixel ($1, $2), wherever the frame is drawn in the window.
click_frame() {
  xdotool mousemove --window "$id" $(($1 + offsetX)) $(($2 + offsetY)) click 1
}
# A click on the Button "next", at the frame's pixel (576, 525): the view point (0.125, -0.75).
click_next() {
  local p r c
  p=$(presses) r=$(releases) c=$(clicks)
  click_frame 576 525
  wait_click "$1: a click on the drawn button" "$p" "$r" "$c"
  wait_count clicks $((c + 1)) ||
    click_failed "$1: a click on the drawn button did not click it ($wait_failure)" "$p" "$r" "$c"
  grep "] ... SampleUser.onMouseButtonDown 0 " "$log" | tail -n 1 | grep -q "onMouseButtonDown 0 0.125 -0.75$" ||
    fail "$1: the press was read at $(grep "onMouseButtonDown 0 " "$log" | tail -n 1)"
}

# The window made $1 by its window manager, if it lets it: the frame stays 1024 x 600, centred;
# the button is drawn there and answers there; what is drawn where it used to be is the scene.
check_size() {
  local size=$1
  # openbox holds the window to its size hints (the display size); the others give it what
  # is asked, in their own time.
  [ "$manager" != openbox ] || size=1024x600
  xdotool windowsize "$id" "${1%x*}" "${1#*x}"
  wait_until -p "$pid" window_is "$size" ||
    fail "$1: the window is $(window_size) where $size was awaited ($wait_failure)"
  echo "$manager: window $size after asking for $1"
  offsetX=$(((${size%x*} - 1024) / 2))
  offsetY=$(((${size#*x} - 600) / 2))
  # The picture is taken again until the frames drawn at the new size show.
  wait_until -p "$pid" window_shows_frame "$id" "$size" "$offsetX" "$offsetY" ||
    fail "$1: the frame is not drawn where it should be ($wait_failure): $(cat "$scratch/picture.txt")"
  click_next "$1"
  if { [ "$offsetX" -ne 0 ] || [ "$offsetY" -ne 0 ]; } && [ "${size%x*}" -gt 576 ] && [ "${size#*x}" -gt 525 ]; then
    # Where the button was before, when the window still holds that pixel: a press on the
    # scene, not a click of the button.
    local p r c
    p=$(presses) r=$(releases) c=$(clicks)
    xdotool mousemove --window "$id" 576 525 click 1
    wait_click "$1: a click on the scene" "$p" "$r" "$c"
    grep "] ... SampleUser.onMouseButtonDown 0 " "$log" | tail -n 1 | grep -q "onMouseButtonDown 0 0.125 -0.75$" &&
      fail "$1: a click beside the drawn button was read on it"
    click_next "$1"
    [ "$(clicks)" -eq $((c + 1)) ] || fail "$1: a click beside the drawn button clicked it"
  fi
}

# has_focus WINDOW: true when the focus is on WINDOW.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Waits until the focus is on window $1.
wait_for_focus() {
  wait_until -p "$pid" has_focus "$1" ||
    fail "the focus did not go to $1 ($(xdotool getwindowfocus 2>/dev/null); $wait_failure)"
}

# The focus given to another window, with the button held on the button and without: the
# release reaches the script before the game pauses, and a click on the paused window takes
# the focus back, resumes the game and is answered. (A click shows in the log in the frame
# after its release: the held one once the game has resumed.)
check_focus() {
  local round p r c h s q
  for round in held free; do
    p=$(presses) r=$(releases) c=$(clicks) s=$(resumes) q=$(pauses)
    if [ "$round" = held ]; then
      xdotool mousemove --window "$id" $((576 + offsetX)) $((525 + offsetY)) mousedown 1
      wait_count presses $((p + 1)) ||
        click_failed "focus: the press was not answered ($wait_failure)" "$p" "$r" "$c"
      xdotool windowfocus "$otherWindow"
      wait_for_focus "$otherWindow"
      h=$(held)
      # The press goes on, and the game with it, until the button's own release.
      wait_count held $((h + 10)) || fail "focus: the game stopped while the button was held ($wait_failure)"
      [ "$(releases)" -eq "$r" ] || click_failed "focus: the focus change released the button" "$p" "$r" "$c"
      xdotool mouseup 1
      wait_count releases $((r + 1)) ||
        click_failed "focus: the release did not reach the script ($wait_failure)" "$p" "$r" "$c"
    else
      xdotool windowfocus "$otherWindow"
      wait_for_focus "$otherWindow"
    fi
    wait_count pauses $((q + 1)) || fail "focus ($round): the game did not pause ($wait_failure)"
    click_next "focus ($round): the click on the paused window"
    [ "$(resumes)" -eq $((s + 1)) ] || fail "focus ($round): the game did not resume"
    if [ "$round" = held ]; then
      wait_count clicks $((c + 2)) ||
        click_failed "focus: the held click did not reach the button ($wait_failure)" "$p" "$r" "$c"
    fi
    wait_for_focus "$id"
  done
}

# Another client grabs the keyboard for 300 ms while the button is held: nothing ends.
check_grab() {
  local p r c h q
  p=$(presses) r=$(releases) c=$(clicks) q=$(pauses)
  xdotool mousemove --window "$id" $((576 + offsetX)) $((525 + offsetY)) mousedown 1
  wait_count presses $((p + 1)) ||
    click_failed "grab: the press was not answered ($wait_failure)" "$p" "$r" "$c"
  wait_until -p "$pid" "$x11_client" grab-keyboard 300 >/dev/null 2>"$scratch/grab.err" ||
    fail "grab: the keyboard was not grabbed ($wait_failure): $(cat "$scratch/grab.err")"
  h=$(held)
  wait_count held $((h + 10)) || fail "grab: the grab ended the press or paused the game ($wait_failure)"
  [ "$(releases)" -eq "$r" ] || click_failed "grab: the grab released the button" "$p" "$r" "$c"
  [ "$(pauses)" -eq "$q" ] || fail "grab: the grab paused the game"
  xdotool mouseup 1
  wait_count releases $((r + 1)) && wait_count clicks $((c + 1)) ||
    click_failed "grab: the button's release did not click it ($wait_failure)" "$p" "$r" "$c"
  [ "$(releases)" -eq $((r + 1)) ] || click_failed "grab: not one release" "$p" "$r" "$c"
}

for manager in none twm fluxbox openbox; do
  fail_context=$manager
  start_window_manager "$manager"
  # The other window, once its window manager has mapped it (which ends its start-up). The
  # background job opens its file itself, later: the one the last round's client left would
  # meanwhile pass for the new one's, and be emptied before it is read.
  rm -f "$scratch/other"
  "$x11_client" window >"$scratch/other" &
  other=$!
  wait_until -p "$other" test -s "$scratch/other" || {
    cat "$scratch/wm.log"
    fail "no other window ($wait_failure)"
  }
  otherWindow=$(head -n 1 "$scratch/other")
  rm -f "$log"
  # xdotool closes the window by destroying it: Mesa then leaks a reply inside libxcb.
  HOME=$scratch/home LSAN_OPTIONS=suppressions=$here/destroyed_window.supp \
    "$player" >"$scratch/player.out" 2>&1 &
  pid=$!
  id=$(wait_for_window)
  xdotool windowactivate "$id" 2>/dev/null || xdotool windowfocus "$id"
  offsetX=0 offsetY=0
  check_focus
  check_grab
  check_size 1200x700
  check_size 900x500
  xdotool windowclose "$id"
  wait_for_end "$pid" "its window was closed"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status"
  kill "$other" 2>/dev/null || true
  wait "$other" 2>/dev/null || true
  other=
  stop_window_manager
done
fail_context=all
echo "window manager test passed"
