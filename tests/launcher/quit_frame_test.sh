#!/usr/bin/env bash
# The last frame of a game that ends itself (application.quit in its frame handler):
# --save-frame writes it whole, with status 0, and it is the frame the run presented last,
# byte for byte the frame a run of the same pack ended by --frames at that frame saves.
# WHERE is headless, or window: in a window on a virtual X server of the test's own (skipped
# without Xvfb). Before, the headless run wrote no file and ended with status 1, "Cannot save
# the last frame to '...' (No such file or directory)": the game's quit leaves full screen,
# which gives the main target the player's viewport (none, 0 x 0), and the frame was read
# back at the target's size instead of the surface's.
# Usage: quit_frame_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample WHERE
set -euo pipefail
player=$1
maker=$2
sample=$3
where=$4
source "$(dirname "$0")/player_support.sh"
args=()
case $where in
headless) args=(--headless) ;;
window) require_tools Xvfb ;;
*) fail "no way to run named $where" ;;
esac
make_scratch
[ "$where" = headless ] || start_xvfb

copy_sample_running "$scratch/quitting" 'if nFrame == 50 then application.quit ( ) end'
make_sample_pack "$scratch/quitting"
# The sample's first frame loads its scene and its user AI counts the frames after it: the
# game quits in the 51st frame presented.
quit_frame=51
frame_bytes=$((18 + 1024 * 600 * 4))

# save_frame NAME [ARGUMENTS...]: runs the player on the pack with ARGUMENTS, saving its last
# frame to NAME.tga: status 0, the save logged, the whole frame.
save_frame() {
  local name=$1 size
  shift
  rm -f "$log"
  status=0
  HOME=$scratch/home timeout "$wait_seconds" "$player" "${args[@]}" "$@" --save-frame "$scratch/$name.tga" \
    2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status ($name): $(cat "$scratch/err")"
  grep -q "] ... Last frame saved to '$scratch/$name.tga'$" "$log" || fail "the frame was not saved ($name)"
  size=$(stat -c %s "$scratch/$name.tga")
  [ "$size" -eq "$frame_bytes" ] || fail "$size bytes of the frame saved ($name), not $frame_bytes"
}

# The game ends itself long before the frame limit.
save_frame quit --frames 200
expect_in_order "Sent application message: onApplicationWillQuit to user: 0" "Last frame saved to '$scratch/quit.tga'"
save_frame reference --frames "$quit_frame"
# The cube turns in each frame the game runs: a frame before the quit, or one of a run that
# went on to the limit, would differ.
cmp -s "$scratch/quit.tga" "$scratch/reference.tga" ||
  fail "the saved frame is not the $quit_frame-th, which the game presented last"
echo "the frame of a game that quits itself is saved whole ($where)"
