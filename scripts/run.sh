#!/usr/bin/env bash
# Installs what is missing, builds the player and the sample game's pack
# (app/native/QelMain.qmk, from app/sample), and runs the sample: in a window when a display
# can be opened, headless otherwise (for a number of frames, FRAMES, 300 by default). Extra
# arguments go to the player; a headless run also writes what the player plays to a WAV
# file. Then it shows the run's lines of the log, and where the log, the last frame and the
# sound are.
# Usage: scripts/run.sh [player arguments]
# Environment: JOBS (build jobs, all cores by default), BUILD (build folder), FRAMES.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/run}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target qel-player sample-pack

frame=$build/last-frame.tga
sound=$build/last-sound.wav
args=(--save-frame "$frame")
# A DISPLAY that names no reachable X server counts as none.
if [ -n "${DISPLAY:-}" ] && ! xdpyinfo >/dev/null 2>&1; then
  echo "Cannot open the X display '$DISPLAY': the player runs headless"
  args+=(--headless --frames "${FRAMES:-300}" --save-sound "$sound")
elif [ -z "${DISPLAY:-}" ]; then
  args+=(--headless --frames "${FRAMES:-300}" --save-sound "$sound")
fi
# The player opens app/native/QelMain.qmk below its working directory.
cd "$root"
rm -f "$frame" "$sound"
status=0
"$build/launcher/qel-player" "${args[@]}" "$@" || status=$?

# The data directory: the working directory when QelClient.cfg lies there or HOME is unset.
if [ -f "$root/QelClient.cfg" ] || [ -z "${HOME:-}" ]; then
  log=$root/QelClient.log
else
  log=$HOME/QelClient.log
fi
echo
echo "Player exit status: $status"
echo "Log: $log (the run's lines below, with every warning and error)"
# The lines README.md lists under "What a run shows", without the engine's reports around them.
shown='\] (!!!|XXX) |\] \.\.\. (Loading (file|http)://|SND Driver Vendor : |(file|http)://.* loaded$|'
shown+="Loading game '|Sample[A-Za-z]*[.:]|Changing current user scene to : |Terrain loaded \\()"
if [ -f "$log" ]; then
  grep -E "$shown" "$log" || echo "(none: the run ended before loading the pack)"
fi
if [ "$status" -gt 128 ]; then
  echo "The player failed: killed by signal $((status - 128)) (exit status $status)."
elif [ "$status" -ne 0 ]; then
  echo "The player failed with exit status $status."
fi
if [ -f "$frame" ]; then
  echo "Last frame: $frame"
elif [ "$status" -eq 0 ]; then
  echo "No frame was saved (the player ended before presenting one)."
fi
[ -f "$sound" ] && echo "Sound: $sound (what the sample played, a WAV file)"
exit "$status"
