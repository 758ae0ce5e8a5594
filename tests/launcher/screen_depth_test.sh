#!/usr/bin/env bash
# The real player's window on X screens of other depths than 24 (Xvfb), as VNC servers often
# run them, under fluxbox:
# - depth 24 and 16: the sample's frame shows in its colours, on the screen and in the saved
#   frame, and a click on the drawn button is answered; with the window full screen, larger
#   than the frame, a press beside the frame gives the scripts nothing (no move, press or
#   release), and the next click on the button is answered;
# - depth 8, where Mesa offers no EGL configuration at all: standard error says so in one line
#   and the player ends with status 3, with the failing step in the log. With a driver folder,
#   again through the software driver there, which holds a heap block in a global as Mesa's
#   does on some machines: the driver, unloaded by the failed initialisation, must not leave
#   that block to LeakSanitizer.
# Usage: screen_depth_test.sh qel-player qel-make-sample app/sample x11_client [driver folder]
set -euo pipefail
player=$1
maker=$2
sample=$3
x11_client=$4
driver_dir=${5:-}
source "$(dirname "$0")/player_support.sh"
require_tools Xvfb xdotool xwininfo import convert fluxbox
make_scratch
kill_at_exit pid KILL
# Failures name the screen's depth they came on.
fail_context=

# The logging sample, whose user AI also logs each move of the pointer
# ("SampleUser.onMouseMove X Y").
make_logging_sample
python3 - "$scratch/logging-sample/Sample.xml" <<'EDIT' || fail "the sample could not be changed"
import sys
path = sys.argv[1]
text = open(path).read()
down = '<Handler name="onMouseButtonDown"'
assert down in text
text = text.replace(down, '''<Handler name="onMouseMove" parameters="nPointX, nPointY, nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ">log.message ( "SampleUser.onMouseMove ", nPointX, " ", nPointY )</Handler>
        ''' + down, 1)
open(path, 'w').write(text)
EDIT
make_sample_pack "$scratch/logging-sample"

count() { grep -c "] ... SampleUser$1" "$log" || true; }
# Waits (wait_until's bound) until the log holds $2 lines of SampleUser$1.
wait_count() { wait_for_log -n "$2" "] ... SampleUser$1" "$pid"; }

# The button "next" clicked at the frame's pixel (576, 525), the view point (0.125, -0.75),
# with the frame at ($1, $2) in the window: one press, one release, one click.
click_next() {
  local p r c
  p=$(count ".onMouseButtonDown 0 ") r=$(count ".onMouseButtonUp 0") c=$(count ": clicked")
  xdotool mousemove --window "$id" $((576 + $1)) $((525 + $2)) click 1
  wait_count ".onMouseButtonDown 0 " $((p + 1)) && wait_count ".onMouseButtonUp 0" $((r + 1)) &&
    wait_count ": clicked" $((c + 1)) || fail "a click on the drawn button was not answered ($wait_failure)"
  grep "] ... SampleUser.onMouseButtonDown 0 " "$log" | tail -n 1 | grep -q "onMouseButtonDown 0 0.125 -0.75$" ||
    fail "the press was read at $(grep "onMouseButtonDown 0 " "$log" | tail -n 1)"
}

# The window's inner size, as WIDTHxHEIGHT.
window_size() { xwininfo -id "$id" | sed -n 's/^ *Width: \([0-9]*\)$/\1/p; s/^ *Height: \([0-9]*\)$/\1/p' | paste -sd x; }
# window_is SIZE: true when the window's inner size is SIZE.
window_is() { [ "$(window_size)" = "$1" ]; }

# The picture of the window, WIDTHxHEIGHT $1 with the frame at ($2, $3), shows the button in
# its colour and black beside the frame; taken again until the frames drawn at that size show.
check_picture() {
  wait_until -p "$pid" window_shows_frame "$id" "$1" "$2" "$3" ||
    fail "the frame is not drawn in its colours ($wait_failure): $(cat "$scratch/picture.txt")"
}

for depth in 24 16; do
  fail_context="depth $depth"
  start_xvfb "$depth" 1280x800
  start_window_manager fluxbox
  rm -f "$log" "$scratch/last.tga"
  # xdotool closes the window by destroying it: Mesa then leaks a reply inside libxcb.
  HOME=$scratch/home LSAN_OPTIONS=suppressions=$here/destroyed_window.supp \
    "$player" --save-frame "$scratch/last.tga" >"$scratch/player.out" 2>&1 &
  pid=$!
  # (A failure inside the command substitution ends only it.)
  id=$(wait_for_window) || fail "no player window; the player said: $(cat "$scratch/player.out")"
  grep -q "] ... Surface R bits : $([ "$depth" = 16 ] && echo 5 || echo 8)$" "$log" ||
    fail "the surface is not of the screen's format: $(grep "Surface . bits" "$log")"
  check_picture 1024x600 0 0
  click_next 0 0
  # Full screen, the window is larger than the frame, which stays centred; a press beside it,
  # at the window's pixel (5, 5), gives the scripts nothing, and the click on the button after
  # it is answered as any other. Before, the press reached them as one onMouseMove to
  # (-1.24, 1.317).
  "$x11_client" fullscreen "$id"
  wait_until -p "$pid" window_is 1280x800 || fail "the window is $(window_size) full screen ($wait_failure)"
  check_picture 1280x800 128 100
  moves=$(count ".onMouseMove ") presses=$(count ".onMouseButtonDown ") releases=$(count ".onMouseButtonUp ")
  xdotool mousemove --window "$id" 5 5 click 1
  click_next 128 100
  [ "$(count ".onMouseButtonDown ")" -eq $((presses + 1)) ] && [ "$(count ".onMouseButtonUp ")" -eq $((releases + 1)) ] ||
    fail "the press beside the frame reached the scripts: $(grep "SampleUser.onMouseButton" "$log" | tail -n 3)"
  grep "] ... SampleUser.onMouseMove " "$log" | tail -n +$((moves + 1)) | grep -v " 0.125 -0.75$" &&
    fail "the press beside the frame moved the pointer"
  xdotool windowclose "$id"
  wait_for_end "$pid" "its window was closed"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$scratch/player.out")"
  grep -q "X error" "$log" && fail "an X error was logged: $(grep "X error" "$log")"
  # The saved frame, read back from the window's buffer, in the same colours (its rows in
  # the order of sample_frame_check.py's PPM).
  python3 "$here/sample_frame_check.py" "$scratch/last.tga" --ppm "$scratch/frame.ppm" --ppm-only ||
    fail "the saved frame cannot be read"
  convert "$scratch/frame.ppm" -depth 8 "rgb:$scratch/frame.rgb" || fail "the saved frame cannot be converted"
  python3 "$here/window_picture_check.py" "$scratch/frame.rgb" 1024x600 0 0 >"$scratch/picture.txt" 2>&1 ||
    fail "the saved frame is not in its colours: $(cat "$scratch/picture.txt")"
  stop_window_manager
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
done

# Depth 8: nothing Mesa can draw with. One line of the player's on standard error (Mesa adds
# its own warning and an empty line), status 3, the failing step in the log and no game run.
# Before, standard error held Mesa's warning alone and the status was 0. In the sanitizer
# build a driver that keeps a block and is unloaded by the failure made the status 1 and
# standard error a leak report from "<unknown module>".
start_xvfb 8 1280x800
# run_on_depth_8 NAME [VAR=VALUE...]: the player on the screen of depth 8, with the variables.
run_on_depth_8() {
  fail_context="depth 8, $1"
  shift
  rm -f "$log" "$scratch/last.tga"
  status=0
  env HOME="$scratch/home" "$@" timeout 120 "$player" --save-frame "$scratch/last.tga" 2>"$scratch/err" || status=$?
  [ "$status" -eq 3 ] || fail "exit status $status on a screen of depth 8: $(cat "$scratch/err")"
  said="$player: no window: EGL cannot draw on the X display '$DISPLAY' (depth 8): eglInitialize failed (--headless runs without one)"
  [ "$(grep -v -e "^libEGL " -e "^$" "$scratch/err")" = "$said" ] || fail "standard error on a screen of depth 8: $(cat "$scratch/err")"
  first=$(grep -n -F -m1 "] !!! eglInitialize failed" "$log" | cut -d: -f1 || true)
  second=$(grep -n -F -m1 "] !!! Could not create 3D window" "$log" | cut -d: -f1 || true)
  [ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] || fail "no EGL failure, then no window, in the log"
  grep -q "Cannot create Graphics Device" "$log" || fail "the log does not say the device failed"
  grep -q "Loading game\|Average FPS" "$log" && fail "a game ran without a window"
  [ -f "$scratch/last.tga" ] && fail "a frame saved without a window"
  fail_context=
}
run_on_depth_8 "the system's driver"
if [ -n "$driver_dir" ]; then
  run_on_depth_8 "a driver holding a block" LIBGL_DRIVERS_PATH="$driver_dir" LIBGL_ALWAYS_SOFTWARE=1 EGL_LOG_LEVEL=debug
  grep -q -F "dlopen($driver_dir/swrast_dri.so)" "$scratch/err" || fail "the test driver was not loaded: $(cat "$scratch/err")"
fi
echo "screen depth test passed"
