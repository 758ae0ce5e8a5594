#!/usr/bin/env bash
# The sample game's lit cube and HUD label: builds the sample pack, runs the player headless as
# the README says (300 frames, by which the title has faded in) and checks the saved frame: the scene change is logged, the frame matches the
# expected image (sample_frame_expected.png, made by make_sample_frame_expected.sh) within
# ImageMagick's "compare -metric AE -fuzz 2%" of at most 64 pixels, and sample_frame_check.py
# finds the background in the upper corners, the programs' colour at the centre of each visible
# face, the terrain's two near chunks in their textures' dominant colours at ground points of
# the lower left and lower right, the label's ink in its colour inside its box, the Button
# "next" filling its box, the canvas showing the user AI's drawing pixel for pixel, and outside
# the three boxes the pixels of the frame without the HUD (sample_frame_without_hud.png, made by
# make_sample_frame_without_hud.sh).
# Usage: sample_frame_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch

make_sample_pack
status=0
HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 300 --save-frame "$scratch/last.tga" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q -F "] ... Changing current user scene to : 'Sample'" "$log" || fail "no scene change in the log"
[ -f "$scratch/last.tga" ] || fail "no saved frame"
if command -v convert >/dev/null; then
  convert "$here/sample_frame_without_hud.png" "$scratch/without.ppm"
  python3 "$here/sample_frame_check.py" "$scratch/last.tga" --ppm "$scratch/last.ppm" --without-hud "$scratch/without.ppm"
else
  python3 "$here/sample_frame_check.py" "$scratch/last.tga" --ppm "$scratch/last.ppm"
fi
if command -v compare >/dev/null; then
  off=$(compare -metric AE -fuzz 2% "$scratch/last.ppm" "$here/sample_frame_expected.png" null: 2>&1 || true)
  [[ "$off" =~ ^[0-9]+$ ]] || fail "compare said: $off"
  [ "$off" -le 64 ] || fail "$off pixels differ from the expected image"
fi
echo "sample frame: the lit cube on the textured ground with the sprites and the HUD label"
