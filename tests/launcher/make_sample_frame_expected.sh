#!/usr/bin/env bash
# Makes sample_frame_expected.png, the frame sample_frame_test.sh compares with: the sample
# pack built by the tool, the player run headless for 300 frames (the title has faded in by
# then), the saved frame converted (through the checker's PPM, top row first).
# Usage: make_sample_frame_expected.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
make_sample_pack
HOME=$scratch/home "$player" --headless --frames 300 --save-frame "$scratch/last.tga"
python3 "$here/sample_frame_check.py" "$scratch/last.tga" --ppm "$scratch/last.ppm"
convert "$scratch/last.ppm" "$here/sample_frame_expected.png"
