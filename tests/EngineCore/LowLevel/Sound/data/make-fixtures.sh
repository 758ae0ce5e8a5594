#!/usr/bin/env bash
# Makes the sound tests' files that the engine's own recording encoder cannot (it writes
# mono Ogg Vorbis only): a WAV for the file-image loader and a stereo Ogg Vorbis music.
# Needs sox and vorbis-tools (scripts/install-deps.sh). Run from anywhere.
set -euo pipefail
cd "$(dirname "$0")"
# 0.37 s of 440 Hz, mono, 16-bit, 22050 Hz.
sox -n -r 22050 -c 1 -b 16 tone-22050.wav synth 0.37 sine 440 vol 0.5
# 2 s of stereo at 44100 Hz: 330 Hz on the left, 660 Hz on the right.
sox -n -r 44100 -c 2 -b 16 -t wav - synth 2.0 sine 330 sine 660 vol 0.5 |
  oggenc --quiet --quality 2 --serial 1 -o stereo-330-660.ogg -
