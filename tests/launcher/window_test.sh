#!/usr/bin/env bash
# The real player in an X11 window on a virtual X server of its own (Xvfb): another client
# destroys the window, with and without a frame file; another kills the player's connection
# to the X server; and the window presents at most at the display's rate, while the same run
# headless ends with its own rate.
# Usage: window_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
require_tools Xvfb xdotool
make_scratch
start_xvfb
kill_at_exit pid KILL

make_sample_pack

# Another client destroys the window: an exit request, status 0, the log whole, the window
# not destroyed twice (Xlib's handler would end the player with status 1), and the last
# presented frame saved, or the log saying there is none.
for frameFile in with without; do
  rm -f "$log" "$scratch/last.tga"
  args=()
  [ "$frameFile" = with ] && args=(--save-frame "$scratch/last.tga")
  HOME=$scratch/home LSAN_OPTIONS=suppressions=$here/destroyed_window.supp "$player" "${args[@]}" &
  pid=$!
  id=$(wait_for_window)
  xdotool windowclose "$id"
  # Before, the player kept waiting for events that never came.
  wait_for_end "$pid" "its window was destroyed ($frameFile a frame file)"
  [ "$status" -eq 0 ] || fail "exit status $status after the window was destroyed ($frameFile a frame file)"
  grep -q "] !!! The window was destroyed by another X client: the player ends$" "$log" ||
    fail "the destruction was not logged"
  grep -q "] ... Destroyed player 0$" "$log" || fail "the log stops early"
  grep -q "Average FPS : " "$log" || fail "the log stops before the game's end"
  grep -q "BadWindow\|BadDrawable" "$log" && fail "the dead window was used"
  if [ "$frameFile" = with ]; then
    grep -q "] ... Last frame saved to '$scratch/last.tga'$" "$log" || fail "the frame was not saved"
    [ "$(stat -c %s "$scratch/last.tga")" -ge $((18 + 1024 * 600 * 3)) ] || fail "saved frame too small"
  fi
done
# The log's last line without its time, as a run whose window was closed ends it.
closedEnding=$(tail -n 1 "$log" | cut -d' ' -f3-)

# Another client kills the player's connection to the X server, as xkill does: the run ends as
# when the window is closed (status 0, the log whole, ending as above), with one line on
# standard error and one in the log that say why, and the last presented frame saved. Before,
# Xlib ended the player with status 1 and two lines, the log cut short and no frame saved.
rm -f "$log" "$scratch/last.tga"
HOME=$scratch/home "$player" --save-frame "$scratch/last.tga" 2>"$scratch/stderr" &
pid=$!
id=$(wait_for_window)
xdotool windowkill "$id"
wait_for_end "$pid" "its X connection was killed"
[ "$status" -eq 0 ] || fail "exit status $status after the X connection was killed"
said="The connection to the X display '$DISPLAY' was lost: the player ends"
[ "$(cat "$scratch/stderr")" = "$said" ] || fail "standard error after the X connection was killed: $(cat "$scratch/stderr")"
grep -q "] !!! $said$" "$log" || fail "the lost connection was not logged"
ending=$(tail -n 1 "$log" | cut -d' ' -f3-)
[ "$ending" = "$closedEnding" ] || fail "the log ends with '$ending', where a closed window's ends with '$closedEnding'"
grep -q "] ... Last frame saved to '$scratch/last.tga'$" "$log" || fail "the frame was not saved after the X connection was killed"
[ "$(stat -c %s "$scratch/last.tga")" -ge $((18 + 1024 * 600 * 3)) ] || fail "saved frame too small"

# Frame rates as the game measured them. The sample asks for a swap interval of 1: in a
# window the presents follow the display (Xvfb has no refresh of its own: 60 Hz); headless
# nothing waits.
rate() { sed -n 's/.*\] \.\.\. Average FPS : \([0-9.]*\)$/\1/p' "$log"; }
HOME=$scratch/home timeout 120 "$player" --frames 60 || fail "exit status $? in a window"
windowed=$(rate)
[ -n "$windowed" ] || fail "no frame rate in a window"
awk -v r="$windowed" 'BEGIN { exit !(r < 65) }' || fail "a window presented $windowed frames per second"
HOME=$scratch/home timeout 120 "$player" --headless --frames 60 || fail "exit status $? headless"
headless=$(rate)
[ -n "$headless" ] || fail "no frame rate headless"
# How fast the headless run goes depends on the machine, so it is not bounded from below
# here: that a pbuffer never waits is the window layer's rule (SetSwapPeriod), and the
# pacer's own tests hold its timing.
echo "window test passed"
