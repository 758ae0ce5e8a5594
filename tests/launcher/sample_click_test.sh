#!/usr/bin/env bash
# The real player in an X11 window on a virtual X server of its own (Xvfb), clicked through
# real X events (xdotool) on the HUD's Button "next": the sample's user AI logs the button and
# the pointer position of the press, and the title label reads "Clicked" in the last frame,
# which differs from the frame of a run without the click only inside the title's box.
# Usage: sample_click_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
require_tools Xvfb xdotool
make_scratch
start_xvfb
kill_at_exit pid KILL

# The sample without the cube's own AI, which turns it a little each frame: two runs of
# different lengths would show it turned differently, outside the title's box.
copy_sample "$scratch/sample"
sed -i 's/ ai="SampleSpinner"//' "$scratch/sample/Sample.xml"
grep -q 'ai="SampleSpinner"' "$scratch/sample/Sample.xml" && fail "the cube still runs its AI"
make_sample_pack "$scratch/sample"

# Runs the player in its window, clicks at a window pixel when one is given, waits for the
# handler's log line, and closes the window: the last frame is saved.
run_window() {
  local frame=$1 click=${2:-} line=${3:-}
  rm -f "$log"
  # xdotool destroys the window under the player, as in window_test.sh: the same libxcb
  # reply may be dropped by Mesa's swap path.
  HOME=$scratch/home LSAN_OPTIONS=suppressions=$here/destroyed_window.supp \
    "$player" --save-frame "$frame" &
  pid=$!
  id=$(wait_for_window)
  if [ -n "$click" ]; then
    xdotool mousemove --window "$id" $click click 1
    wait_until -p "$pid" grep -qF "] ... $line" "$log" || fail "the click did not reach the user AI ($wait_failure)"
  fi
  # A few frames draw the new text, and the terrain's textures stream in, one a frame: both
  # runs show them whole after a hundred frames more, which the mover's log line every
  # hundred frames counts, however slowly a busy machine draws them.
  wait_for_log -n $(($(log_lines "] ... SampleMover: at ") + 2)) "] ... SampleMover: at " "$pid" ||
    fail "the game did not run two hundred frames more ($wait_failure)"
  xdotool windowclose "$id"
  local status
  wait_for_end "$pid" "its window was closed"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ -f "$frame" ] || fail "no saved frame"
}

run_window "$scratch/plain.tga"
# The window is 1024 x 600: the pixel (576, 525) is the view point (0.125, -0.75), inside the
# Button "next" (x -0.25 to 0.25, y -0.8 to -0.6).
run_window "$scratch/clicked.tga" "576 525" "SampleUser.onMouseButtonDown 0 0.125 -0.75"

# The title's box: x -0.6 to 0.6, y 0.55 to 0.85 of the view (rows counted from either end).
python3 - "$scratch/plain.tga" "$scratch/clicked.tga" <<'CHECK' || fail "the frames do not show the new title"
import sys
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
w, h = 1024, 600
n = (len(a) - 18) // (w * h)
inside = outside = 0
for i in range(w * h):
    o = 18 + i * n
    if a[o:o + 3] == b[o:o + 3]:
        continue
    x, row = i % w, i // w
    if 200 <= x <= 824 and (40 <= row <= 140 or h - 140 <= row <= h - 40):
        inside += 1
    else:
        outside += 1
if inside < 100 or outside:
    sys.exit('%d pixels changed inside the title box, %d outside' % (inside, outside))
CHECK
echo "sample click test passed"
