#!/usr/bin/env bash
# A peer that sends its voice six times faster than real time (voice_peer.py: 8000 Hz mono IMA
# ADPCM, a 440 Hz tone) to the real player, which plays into a WAV file through OpenAL Soft's
# wave driver: once as the player's server (the player joins it and hears its user 9), once as
# a client of the player's own server (its diffusion list names the player's user). The
# player keeps its voice close to live: what comes faster than it plays is dropped, the oldest
# first, so the tone ends within 3 s of the peer's last frame, 6 s after the voice was first
# heard (the player keeps half a second of voice waiting and half a second queued; before, it
# kept seconds of each and played them all, ever later). The log says once that
# the oldest voice was dropped, and the player ends with status 0.
# Usage: voice_pace_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
peer_script=$here/voice_peer.py

free_port() {
  python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
# make_pack FOLDER CODE: the sample without its terrain and sounds (the voice is all the WAV
# holds), whose user AI runs CODE every frame (nFrame is the frame's number), into
# FOLDER/pack.qmk.
make_pack() {
  copy_quiet_sample "$1/sample" "$2"
  make_sample_pack "$1/sample" "$1/pack.qmk"
}
# wav_seconds PROCESS FOLDER: the seconds of sound (mono, 44100 Hz, 16 bits) that the file
# the player PROCESS (or its child) writes for FOLDER holds so far: the sound device writes
# a file of the player's own private folder, whose name goes once the device has opened it,
# and the file is found among the process's descriptors (the file in FOLDER takes the
# sound once the player ends).
wav_seconds() {
  local folders=(/proc/"$1"/fd) child
  for child in $(pgrep -P "$1" || true); do folders+=(/proc/"$child"/fd); done
  find "${folders[@]}" -maxdepth 1 \( -lname "$2/*" -o -lname "/tmp/qel-sound-*/sound.wav*" \) \
    -exec stat -L -c %s {} + 2>/dev/null |
    awk '{ if ($1 > s) s = $1 } END { printf "%.2f\n", (s > 44 ? s - 44 : 0) / 88200 }'
}
# played_beyond PROCESS FOLDER SENT MORE: true when the file the player PROCESS writes into
# FOLDER holds MORE seconds of sound beyond SENT.
played_beyond() {
  awk -v p="$(wav_seconds "$1" "$2")" -v s="$3" -v m="$4" 'BEGIN { exit !(p >= s + m) }'
}
# voice_span FILE: the start of the first 50 ms of FILE that hold the tone (a peak above
# 500), the end of the last, in seconds from the start of its sound, and the seconds that
# held it; "0 0 0" when none did.
voice_span() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 12
while at + 8 <= len(data) and data[at:at + 4] != b'data':
    at += 8 + struct.unpack_from('<I', data, at + 4)[0]
samples = data[at + 8:]
window = 2205
first = last = voiced = 0
for start in range(0, len(samples) // 2 - window, window):
    chunk = struct.unpack_from('<%dh' % window, samples, 2 * start)
    if max(abs(s) for s in chunk) > 500:
        first = first if voiced else start
        last = start + window
        voiced += window
print('%.2f %.2f %.2f' % (first / 44100.0, last / 44100.0, voiced / 44100.0))
PY
}

# check ROLE: one run. ROLE serve: the peer serves and the player joins it; join: the player
# serves and the peer joins it.
check() {
  local role=$1 run=$scratch/$1 port peer_port
  mkdir -p "$run/home" "$run/wav"
  log=$run/home/QelClient.log
  fail_context="the peer as $role"
  local seconds=6
  local voice=(--rate 8000 --pace 6 --seconds "$seconds" --stay)
  if [ "$role" = serve ]; then
    python3 -u "$peer_script" serve 0 "${voice[@]}" >"$run/peer.out" 2>&1 &
    peer=$!
    log=$run/peer.out wait_for_log "^port" "$peer" || fail "the peer did not listen: $(cat "$run/peer.out")"
    peer_port=$(sed -n 's/^port //p' "$run/peer.out")
    make_pack "$run" 'if nFrame == 3 then network.setCurrentServer ( "127.0.0.1:'"$peer_port"'" ) end
if nFrame >= 3 then
  local h = network.getCurrentServer ( )
  if server.getStatus ( h ) == 2 and not gJoined then server.setCurrentSession ( h, "Default" ) gJoined = true end
end'
  else
    port=$(free_port)
    make_pack "$run" "if nFrame == 3 then network.createServer ( $port ) end"
  fi
  (cd "$run" && HOME=$run/home exec "$player" --headless --size 160x120 \
    --save-sound "$run/wav/voice.wav" "$run/pack.qmk" >"$run/out" 2>&1) &
  pid=$!
  if [ "$role" = join ]; then
    wait_for_log "Server created on port $port" "$pid" || fail "the player did not serve"
    python3 -u "$peer_script" join "$port" "${voice[@]}" >"$run/peer.out" 2>&1 &
    peer=$!
  fi
  log=$run/peer.out wait_for_log "^voice from" "$peer" || fail "the peer did not join: $(cat "$run/peer.out")"
  log=$run/peer.out wait_for_log "^done" "$peer" || fail "the peer did not send its voice: $(cat "$run/peer.out")"
  # The player goes on playing for 4 s of sound beyond what it had played then.
  local sent
  sent=$(wav_seconds "$pid" "$run/wav")
  awk -v s="$sent" 'BEGIN { exit !(s > 0) }' || fail "the player writes no sound"
  wait_until -p "$pid" played_beyond "$pid" "$run/wav" "$sent" 4 ||
    fail "the player did not play 4 s of sound beyond its $sent s ($wait_failure)"
  kill -TERM "$pid"
  wait_for_end "$pid" "SIGTERM"
  pid=
  [ "$status" -eq 0 ] || fail "the player ended with status $status: $(grep -v '^\[' "$run/out" | tail -n 5)"
  kill "$peer" 2>/dev/null || true
  wait "$peer" 2>/dev/null || true
  peer=
  [ -s "$run/wav/voice.wav" ] || fail "no WAV file"
  # The peer sent for $seconds s from the first voice heard, which came as the peer began:
  # the voice ends within 3 s of that.
  local first last heard
  read -r first last heard <<<"$(voice_span "$run/wav/voice.wav")"
  awk -v h="$heard" 'BEGIN { exit !(h >= 1) }' || fail "the voice was heard for $heard s only"
  awk -v f="$first" -v l="$last" -v s="$seconds" 'BEGIN { exit !(l <= f + s + 3) }' ||
    fail "the voice was heard from $first s to $last s of sound, for a peer that sent for $seconds s"
  [ "$(grep -c "Sound stream input beyond .* pending bytes: the oldest voice dropped" "$log")" -eq 1 ] ||
    fail "the log does not say once that the oldest voice was dropped"
  echo "the peer as $role: voice heard from $first s to $last s of sound ($heard s), for $seconds s sent"
}
kill_at_exit pid KILL
kill_at_exit peer KILL
check serve
check join
