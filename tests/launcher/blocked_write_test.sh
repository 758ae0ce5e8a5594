#!/usr/bin/env bash
# The real player writing its last frame (--save-frame) into a FIFO. A reader that holds the
# FIFO open and never reads leaves the player waiting in its write, which SIGTERM, SIGINT or
# SIGHUP ends: the player ends (the time it took is printed, not judged) with status 1, the
# frame refused on standard error and in the log as other refused saves are, and the FIFO
# left as it was. A reader that reads gets the whole frame, even when SIGTERM came before the
# write, and the player ends with status 0.
# Usage: blocked_write_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
kill_at_exit reader KILL
export ALSOFT_DRIVERS=null
make_sample_pack
fifo=$scratch/frame.tga
mkfifo "$fifo"
# A small frame, more than a pipe holds: 18 header bytes and 320 x 200 pixels of 4 bytes.
size=320x200
frame_bytes=$((18 + 320 * 200 * 4))

# The reader that never reads: it holds the FIFO open (and makes the file "open" then), and
# once more bytes wait in it than the frame's header (18 bytes) it makes the file "full": the
# player's write of the rows, more than a pipe holds, has filled the pipe and waits for room.
# The count is read under the pipe's lock, which a writer holds until it waits or is done, so
# no pause of the player on a loaded machine (as between the header and the rows) is taken
# for the wait.
cat >"$scratch/stuck_reader.py" <<'EOF'
import fcntl, os, struct, sys, termios, time
fifo, opened, full = sys.argv[1:4]
descriptor = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
open(opened, 'w').close()
def waiting():
    return struct.unpack('i', fcntl.ioctl(descriptor, termios.FIONREAD, b'\0\0\0\0'))[0]
while waiting() <= 18:
    time.sleep(0.05)
open(full, 'w').close()
time.sleep(3600)
EOF

for signal in TERM INT HUP; do
  rm -f "$log" "$scratch/open" "$scratch/full"
  python3 "$scratch/stuck_reader.py" "$fifo" "$scratch/open" "$scratch/full" &
  reader=$!
  wait_until -p "$reader" test -e "$scratch/open" || fail "the reader did not open the FIFO ($wait_failure)"
  # A job this shell starts in the background has SIGINT ignored, which the player keeps.
  HOME=$scratch/home env --default-signal=INT "$player" --headless --size "$size" --frames 3 \
    --save-frame "$fifo" 2>"$scratch/err" &
  pid=$!
  wait_until -p "$pid" test -e "$scratch/full" ||
    fail "the player did not fill the FIFO (SIG$signal; $wait_failure): $(cat "$scratch/err")"
  sent=$(now_ms)
  kill -"$signal" "$pid"
  wait_for_end "$pid" "SIG$signal while it waited in the write of its frame to a FIFO nobody reads"
  echo "SIG$signal: the player ended $(($(now_ms) - sent)) ms after it, with status $status"
  pid=
  [ "$status" -eq 1 ] || fail "exit status $status after SIG$signal: $(cat "$scratch/err")"
  grep -q -F "Cannot save the last frame to '$fifo' (Interrupted system call)" "$scratch/err" ||
    fail "standard error does not say the frame was not saved (SIG$signal): $(cat "$scratch/err")"
  grep -q -F "] XXX Cannot save the last frame to '$fifo' (Interrupted system call)" "$log" ||
    fail "the log does not say the frame was not saved (SIG$signal)"
  [ -p "$fifo" ] || fail "the FIFO was replaced (SIG$signal)"
  kill -KILL "$reader"
  wait "$reader" 2>/dev/null || true
  reader=
done

# A reader that reads, and a SIGTERM while the game runs, before the frame is written.
rm -f "$log"
cat "$fifo" >"$scratch/read.tga" &
reader=$!
HOME=$scratch/home "$player" --headless --size "$size" --save-frame "$fifo" 2>"$scratch/err" &
pid=$!
wait_for_log "SampleUser: music" "$pid" || fail "the player did not run its game ($wait_failure): $(cat "$scratch/err")"
kill -TERM "$pid"
wait_for_end "$pid" "SIGTERM with a reader that reads the frame"
pid=
[ "$status" -eq 0 ] || fail "exit status $status with a reader that reads: $(cat "$scratch/err")"
wait "$reader" || fail "the reader failed"
reader=
[ "$(stat -c %s "$scratch/read.tga")" -eq "$frame_bytes" ] ||
  fail "the reader got $(stat -c %s "$scratch/read.tga") bytes of the frame's $frame_bytes"
echo "ok"
