#!/usr/bin/env bash
# The microphone of the real player, through a sound server of the test's own: a PulseAudio
# daemon with two null sinks, the player's output going to one and a 440 Hz sine (played by
# the daemon for as long as it runs) to the other, whose monitor is the default source that
# OpenAL Soft captures from (ALSOFT_DRIVERS=pulse).
# 1. A script records the microphone as a music at one rate and sets another at frame 200
#    (11025 then 44100 Hz, 44100 then 8000 Hz): the stored recording keeps the rate it was
#    captured at, lasts no longer than the recording ran and holds the 440 Hz tone.
# 2. Without a capture device (OpenAL Soft's null driver) the microphone enables nothing, no
#    recording is stored and the game runs on.
# Skipped where PulseAudio is not installed or its daemon cannot start.
# Usage: microphone_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
require_tools pulseaudio pactl sox ogginfo
make_scratch

# ---- The sound server ----

# The daemon's runtime folder, state and sockets are the test's: no other server or test is
# reached, and the player reaches this one through PULSE_SERVER. The clients (pactl, the
# player) keep their runtime folder and cookie there too: a client with no XDG_RUNTIME_DIR
# makes a /tmp/pulse-* folder that nothing removes. All go with the scratch folder.
pulse=$scratch/pulse
mkdir -p "$pulse/runtime" "$pulse/home"
chmod 700 "$pulse/runtime"
export XDG_RUNTIME_DIR=$pulse/runtime
pactl() { HOME=$pulse/home command pactl "$@"; }
kill_at_exit daemon
HOME=$pulse/home pulseaudio -n --daemonize=no --use-pid-file=no \
  --exit-idle-time=-1 \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse/native" \
  -L "module-null-sink sink_name=speakers" \
  -L "module-null-sink sink_name=voice rate=44100 channels=1" \
  -L "module-sine sink=voice frequency=440" >"$pulse/daemon.log" 2>&1 &
daemon=$!
export PULSE_SERVER=unix:$pulse/native
wait_until -p "$daemon" pactl info >/dev/null 2>&1 ||
  skip "the PulseAudio daemon did not start ($wait_failure): $(tail -n 3 "$pulse/daemon.log" | tr '\n' ' ')"
pactl set-default-sink speakers
pactl set-default-source voice.monitor

# ---- The game ----

# build_game FIRST SECOND: the sample whose user AI enables the microphone at FIRST Hz and
# records it as the music "Take" from frame 20 (the first frames compile the scene's
# programs), sets SECOND Hz at frame 200, and stops the recording and quits once 200 frames
# and four seconds of the game's time have passed.
build_game() {
  rm -rf "$scratch/game"
  copy_sample "$scratch/game"
  python3 - "$scratch/game/Sample.xml" "$1" "$2" <<'EOF' || fail "the sample could not be changed"
import sys
path, first, second = sys.argv[1:4]
text = open(path).read()
on_frame = '''
if nFrame == 20 then
    microphone.setRate ( %s )
    log.message ( "Microphone: enabled ", microphone.enable ( true ) )
    log.message ( "Microphone: recording ", microphone.startRecordingAsMusic ( "Take" ) )
    this.nStart ( application.getTotalFrameTime ( ) )
elseif nFrame == 200 then
    microphone.setRate ( %s )
    log.message ( "Microphone: rate set at frame 200" )
elseif nFrame > 200 and this.nStart ( ) >= 0 and application.getTotalFrameTime ( ) - this.nStart ( ) >= 4 then
    microphone.stopRecording ( )
    log.message ( "Microphone: stopped" )
    this.nStart ( -1 )
    application.quit ( )
end
''' % (first, second)
for old, new in [('<Variable name="nMusicFrame"/>', '<Variable name="nMusicFrame"/>\n<Variable name="nStart"/>'),
                 ('this.nMusicFrame ( nFrame )\n', 'this.nMusicFrame ( nFrame )\n' + on_frame)]:
    assert text.count(old) == 1, old
    text = text.replace(old, new)
open(path, 'w').write(text)
EOF
  make_sample_pack "$scratch/game"
}

# run DRIVER: the player on the game with OpenAL Soft's DRIVER, headless; sets started and
# stopped (the wall-clock milliseconds at which the log said the recording started and
# stopped) and status.
run() {
  rm -rf "$scratch/home"
  mkdir -p "$scratch/home"
  ALSOFT_DRIVERS=$1 HOME=$scratch/home timeout 120 "$player" --headless --frames 100000 \
    >"$scratch/player.out" 2>&1 &
  local running=$!
  wait_for_log "Microphone: recording" "$running" || true
  started=$(now_ms)
  wait_for_log "Microphone: stopped" "$running" || true
  stopped=$(now_ms)
  wait_for_end "$running" "the recording"
}

# recording: the Ogg Vorbis file the player stored below its data folder (the cache entry's
# bytes from their "OggS" on), written to $scratch/take.ogg; false when there is none.
recording() {
  python3 - "$scratch/home" "$scratch/take.ogg" <<'EOF'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        data = open(os.path.join(folder, name), 'rb').read()
        at = data.find(b'OggS')
        if at >= 0 and b'ENCODER=Vireo/Kalvex' in data:
            open(sys.argv[2], 'wb').write(data[at:])
            sys.exit(0)
sys.exit(1)
EOF
}
figure() { sox "$scratch/take.ogg" -n "${@:2}" stat 2>&1 | awk -F: -v f="$1" '$1 == f { gsub(/ /, "", $2); print $2 }'; }

for rates in "11025 44100" "44100 8000"; do
  read -r first second <<<"$rates"
  fail_context="$first then $second Hz"
  build_game "$first" "$second"
  run pulse
  [ "$status" -eq 0 ] || fail "exit status $status"
  grep -q "] ... Microphone: enabled true" "$log" || fail "the microphone did not enable"
  expect_in_order "Microphone: recording true" "Microphone: rate set at frame 200" "Microphone: stopped"
  recording || fail "no recording stored"
  rate=$(ogginfo "$scratch/take.ogg" | sed -n 's/^Rate: \([0-9]*\)$/\1/p')
  [ "$rate" = "$first" ] || fail "stored at ${rate:-no rate} Hz"
  seconds=$(figure "Length (seconds)")
  frequency=$(figure "Rough   frequency" trim 0.5 2)
  echo "$fail_context: ${seconds} s recorded over $((stopped - started)) ms, rough frequency ${frequency} Hz"
  # About as long as the time between the two log lines: longer by the sound server's latency
  # and the delays of this test's reading of the log, on a loaded machine; stored at 8000 Hz,
  # the samples taken at 44100 Hz would last 5.5 times as long. It may also be much shorter
  # there: the capture device keeps 16384 samples (0.37 s at 44100 Hz), and drops what comes
  # beyond them during a longer frame.
  awk -v s="$seconds" -v ms="$((stopped - started))" 'BEGIN { exit !(s >= 1 && s <= ms / 1000 * 1.1 + 1) }' ||
    fail "$seconds s recorded in $((stopped - started)) ms"
  awk -v f="$frequency" 'BEGIN { exit !(f >= 420 && f <= 460) }' || fail "a tone of $frequency Hz recorded"
done

fail_context="no capture device"
build_game 11025 44100
run null
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "] ... Microphone: enabled false" "$log" || fail "the microphone enabled without a capture device"
expect_in_order "Microphone: recording true" "Microphone: rate set at frame 200" "Microphone: stopped"
! recording || fail "a recording was stored without a capture device"
echo "PASS"
