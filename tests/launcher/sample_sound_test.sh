#!/usr/bin/env bash
# The sample game's tone: builds the sample pack, runs the player headless as the README says
# (300 frames, the sound written to a WAV file by OpenAL Soft's wave driver) and checks the
# WAV file with sox: the mover's sound.play at its onInit gives a tone whose rough frequency
# lies within 2% of 440 Hz and whose maximum amplitude stands well above silence; the log
# holds the sound driver's report before the scene's lines.
# Usage: sample_sound_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work/app/native"
cd "$scratch/work"
log=$scratch/home/QelClient.log
wav=$scratch/last-sound.wav
fail() { echo "FAIL: $*"; exit 1; }
command -v sox >/dev/null || fail "sox is needed (scripts/install-deps.sh)"

"$maker" "$sample" app/native/QelMain.qmk >/dev/null || fail "the sample pack was not built"
status=0
HOME=$scratch/home timeout 120 "$player" --headless --frames 300 --save-frame "$scratch/last.tga" \
  --save-sound "$wav" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ -s "$wav" ] || fail "no WAV file"
report=$(grep -n -F "] ... SND Driver Vendor : OpenAL Community" "$log" | head -n 1 | cut -d: -f1)
scene=$(grep -n -F "] ... Changing current user scene to : 'Sample'" "$log" | head -n 1 | cut -d: -f1)
[ -n "$report" ] || fail "no driver report in the log"
[ -n "$scene" ] || fail "no scene change in the log"
[ "$report" -lt "$scene" ] || fail "the driver report comes after the scene's lines"

stats=$(sox "$wav" -n stat 2>&1) || fail "sox cannot read the WAV file: $stats"
frequency=$(awk -F: '/Rough +frequency/ {gsub(/ /, "", $2); print $2}' <<<"$stats")
amplitude=$(awk -F: '/Maximum amplitude/ {gsub(/ /, "", $2); print $2}' <<<"$stats")
[ -n "$frequency" ] && [ -n "$amplitude" ] || fail "sox gave no figures: $stats"
awk -v f="$frequency" 'BEGIN { exit !(f >= 440 * 0.98 && f <= 440 * 1.02) }' ||
  fail "rough frequency $frequency Hz, not 440 Hz"
awk -v a="$amplitude" 'BEGIN { exit !(a >= 0.1) }' || fail "maximum amplitude $amplitude: silence"
echo "sample sound: a tone of $frequency Hz at amplitude $amplitude"
