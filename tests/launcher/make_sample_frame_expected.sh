#!/usr/bin/env bash
# Makes sample_frame_expected.png, the frame sample_frame_test.sh compares with: the sample
# pack built by the tool, the player run headless for 300 frames (the title has faded in by
# then), the saved frame converted (through the checker's PPM, top row first).
# Usage: make_sample_frame_expected.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work/app/native"
cd "$scratch/work"
"$2" "$3" app/native/QelMain.qmk >/dev/null
HOME=$scratch/home "$1" --headless --frames 300 --save-frame "$scratch/last.tga"
python3 "$here/sample_frame_check.py" "$scratch/last.tga" --ppm "$scratch/last.ppm"
convert "$scratch/last.ppm" "$here/sample_frame_expected.png"
