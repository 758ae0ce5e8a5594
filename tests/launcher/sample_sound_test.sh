#!/usr/bin/env bash
# The sample game's tone and music: builds the sample pack, runs the player headless as the
# README says (300 frames, the sound written to a WAV file by OpenAL Soft's wave driver) and
# checks the WAV file with sox's spectra: the mover's sound.play at its onInit gives its
# one-second 440 Hz tone, the user's music.play the scene's 660 Hz music (faded in over half
# a second, then to the end), and nothing else sounds; its maximum amplitude stands well above
# silence; the log holds the sound driver's report before the scene's lines, and the music's
# progress logged a frame after it started is above 0. The WAV file lasts as long as the game
# ran: from its first sound it is no more than a second longer than the frames took (the log's
# frame count over its average rate).
# Usage: sample_sound_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
wav=$scratch/last-sound.wav
command -v sox >/dev/null || fail "sox is needed (scripts/install-deps.sh)"

make_sample_pack
status=0
HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 300 --save-frame "$scratch/last.tga" \
  --save-sound "$wav" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ -s "$wav" ] || fail "no WAV file"
report=$(grep -n -F "] ... SND Driver Vendor : OpenAL Community" "$log" | head -n 1 | cut -d: -f1)
scene=$(grep -n -F "] ... Changing current user scene to : 'Sample'" "$log" | head -n 1 | cut -d: -f1)
[ -n "$report" ] || fail "no driver report in the log"
[ -n "$scene" ] || fail "no scene change in the log"
[ "$report" -lt "$scene" ] || fail "the driver report comes after the scene's lines"

stats=$(sox "$wav" -n stat 2>&1) || fail "sox cannot read the WAV file: $stats"
amplitude=$(awk -F: '/Maximum amplitude/ {gsub(/ /, "", $2); print $2}' <<<"$stats")
[ -n "$amplitude" ] || fail "sox gave no figures: $stats"
awk -v a="$amplitude" 'BEGIN { exit !(a >= 0.1) }' || fail "maximum amplitude $amplitude: silence"
# The shares of the spectra's power within 20 Hz of 440 Hz and of 660 Hz, over the whole run,
# over the first second after the leading silence (the tone plays while the music fades in)
# and over what follows the tone, where the music plays alone. The sound lasts as long as the
# 300 frames take, from a couple of seconds on a fast machine to many on a loaded one, so the
# part after the tone is checked only where the sound goes on past it: the silence after the
# game's end, while the player shuts down, counts for nothing there.
shares() {
  sox "$wav" -n "$@" stat -freq 2>&1 | awk '$1 + 0 > 0 && NF == 2 { t += $2
    if ($1 >= 420 && $1 <= 460) a += $2; if ($1 >= 640 && $1 <= 680) b += $2 }
    END { if (t > 0) printf "%.3f %.3f\n", a / t, b / t }'
}
read -r tone music <<<"$(shares)"
read -r first _ <<<"$(shares silence 1 0.01 1% trim 0 1)"
[ -n "$tone" ] && [ -n "$music" ] && [ -n "$first" ] || fail "sox gave no spectrum"
awk -v a="$first" 'BEGIN { exit !(a >= 0.3) }' || fail "share of 440 Hz $first in the first second: no tone"
awk -v b="$music" 'BEGIN { exit !(b >= 0.15) }' || fail "share of 660 Hz $music: no music"
awk -v a="$tone" -v b="$music" 'BEGIN { exit !(a + b >= 0.9) }' ||
  fail "shares of 440 Hz $tone and 660 Hz $music: something else sounds"
seconds() { sox "$wav" -n "$@" stat 2>&1 | awk -F: '/Length \(seconds\)/ { gsub(/ /, "", $2); print $2 }'; }
written=$(seconds silence 1 0.01 1%)
sounding=$(seconds silence 1 0.01 1% reverse silence 1 0.01 1% reverse)
[ -n "$written" ] && [ -n "$sounding" ] || fail "sox gave no length"
fps=$(sed -n 's/.*\] \.\.\. Average FPS : \([0-9.]*\)$/\1/p' "$log")
[ -n "$fps" ] || fail "no frame rate in the log"
game=$(awk -v f="$fps" 'BEGIN { printf "%.2f", 300 / f }')
awk -v w="$written" -v g="$game" 'BEGIN { exit !(w <= g + 1) }' ||
  fail "the WAV file goes on for $written s from its first sound, the game ran $game s"
after=alone
if awk -v l="$sounding" 'BEGIN { exit !(l >= 1.4) }'; then
  read -r _ after <<<"$(shares silence 1 0.01 1% trim 1.1)"
  awk -v b="$after" 'BEGIN { exit !(b >= 0.8) }' || fail "share of 660 Hz $after after the tone: no music"
fi
progress=$(grep -F "] ... SampleUser: music " "$log" | head -n 1 | sed 's/.*SampleUser: music //')
[ -n "$progress" ] || fail "the music's progress is not in the log"
awk -v p="$progress" 'BEGIN { exit !(p > 0 && p <= 1) }' || fail "music progress $progress"
echo "sample sound: shares $tone at 440 Hz ($first in the first second) and $music at 660 Hz ($after after the tone, $sounding s sounding, $written s written for a game of $game s), amplitude $amplitude, music progress $progress"
