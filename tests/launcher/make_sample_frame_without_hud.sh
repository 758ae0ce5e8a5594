#!/usr/bin/env bash
# Makes sample_frame_without_hud.png, the frame that sample_frame_test.sh compares with outside
# the HUD's boxes: the sample copied with its user AI's onInit no longer instantiating the HUD
# template, its pack built by the tool, the player run headless for 300 frames as for
# sample_frame_expected.png, the saved frame converted (through the checker's PPM, top row
# first). The checker's own tests of the frame are not run: they look for the HUD.
# Usage: make_sample_frame_without_hud.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
copy_sample "$scratch/sample"
grep -q 'hud.newTemplateInstance' "$scratch/sample/Sample.xml"
sed -i 's/hud\.newTemplateInstance ( this\.getUser ( ), "SampleHUD", "sample" )//' "$scratch/sample/Sample.xml"
! grep -q 'hud.newTemplateInstance' "$scratch/sample/Sample.xml"
make_sample_pack "$scratch/sample"
HOME=$scratch/home "$player" --headless --frames 300 --save-frame "$scratch/last.tga"
python3 "$here/sample_frame_check.py" "$scratch/last.tga" --ppm "$scratch/last.ppm" --ppm-only
convert "$scratch/last.ppm" "$here/sample_frame_without_hud.png"
