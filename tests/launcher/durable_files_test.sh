#!/usr/bin/env bash
# The real player's files through a full disk, a kill in the middle of a write and a second
# player on the same HOME. The file size limit (ulimit -f) stands for the disk: with SIGXFSZ
# ignored a write past it fails as on a full disk, with SIGXFSZ as it comes the system kills
# the player at that byte. The saved frame keeps its old contents whole either way (the
# failure ends the player with status 1), the temporary file a killed run leaves beside it
# goes at the next save of that frame, and those it leaves in HOME go at the next start. A
# second player on the same HOME neither empties nor writes the first one's log: it says so
# on standard error and logs to QelClient-2.log, which every later second player takes again
# (HOME holds two logs however many ran), and the first one's log stays whole.
# Usage: durable_files_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit first
home=$scratch/home
frame=$scratch/last.tga
export ALSOFT_DRIVERS=null

make_sample_pack
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 --save-frame "$frame" || fail "exit status $?"
cp "$frame" "$scratch/old.tga"
# 2,457,618 bytes for 1024x600; the limit lies far below, far above the log and the save.
[ "$(stat -c %s "$frame")" -gt 2000000 ] || fail "the frame is too small for the test"

# A full disk: the write fails and says so, the old frame stays whole, nothing beside it.
status=0
(trap '' XFSZ && ulimit -f 1000 && HOME=$home exec timeout "$wait_seconds" "$player" --headless --frames 3 \
  --save-frame "$frame") 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status on a full disk"
grep -qF "] XXX Cannot save the last frame to '$frame' (File too large)" "$log" || fail "no failure in the log"
cmp -s "$frame" "$scratch/old.tga" || fail "a full disk left $(stat -c %s "$frame") bytes of the frame"
[ "$(ls "$scratch" | grep -c 'last\.tga')" -eq 1 ] || fail "files left beside the frame: $(ls "$scratch")"

# Killed in the middle of the write: the old frame stays whole; its temporary file goes at
# the next save of the frame.
status=0
(ulimit -f 1000 && HOME=$home exec "$player" --headless --frames 3 --save-frame "$frame") || status=$?
[ "$status" -eq $((128 + 25)) ] || fail "exit status $status: the player was not killed by SIGXFSZ"
cmp -s "$frame" "$scratch/old.tga" || fail "a kill left $(stat -c %s "$frame") bytes of the frame"
ls "$scratch" | grep -q '^last\.tga\.qel-[0-9]*-[0-9]*\.tmp$' || fail "no temporary file left by the kill"
# Temporary files of ended processes in HOME, as a kill during a save would leave them.
ended=$(sh -c 'echo $$')
saves=$(game_folder "$pack")/Saves
echo left >"$saves/SampleSave.qms.qel-$ended-0.tmp"
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 --save-frame "$frame" || fail "exit status $?"
[ "$(ls "$scratch" | grep -c 'last\.tga')" -eq 1 ] || fail "files left beside the frame: $(ls "$scratch")"
[ -e "$saves/SampleSave.qms.qel-$ended-0.tmp" ] && fail "the temporary save file was not removed"
grep -qF "] ... Temporary files left by ended runs removed from '$saves': 1" "$log" ||
  fail "the removal is not logged"

# Two players on one HOME: the first runs until it is told to end, the second starts meanwhile.
HOME=$home "$player" --headless 2>"$scratch/first.err" &
first=$!
wait_for_log "SampleMover: at " "$first" || fail "the first player did not run ($wait_failure)"
for run in 1 2 3; do
  status=0
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 2>"$scratch/second.err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status of second player $run"
  second=$(sed -n "s/^The log file '.*' is in use by another player: this one logs to '\(.*\)'\$/\1/p" \
    "$scratch/second.err")
  [ "$second" = "$home/QelClient-2.log" ] ||
    fail "second player $run did not log to QelClient-2.log: $(cat "$scratch/second.err")"
  grep -q "] ... Average FPS : " "$second" || fail "the log of second player $run is not whole"
done
[ "$(ls "$home" | grep -c '\.log$')" -eq 2 ] || fail "logs pile up in HOME: $(ls "$home")"
kill -TERM "$first"
wait_for_end "$first" "SIGTERM (the first player)"
first=
[ "$status" -eq 0 ] || fail "exit status $status of the first player"
# The first player's log from its first line to its end, every line whole.
head -n 1 "$log" | grep -q "] ... QelKernel initialized" || fail "the first player's log lost its start"
grep -q "] ... Average FPS : " "$log" || fail "the first player's log lost its end"
line='^\[[0-9][0-9]/[0-9][0-9] [0-9:]*\] \(\.\.\.\|!!!\|XXX\) '
if grep -v -q "$line" "$log"; then
  fail "torn lines in the first player's log: $(grep -v "$line" "$log" | head -3)"
fi
[ "$(grep -c "SampleUser: run " "$log")" -eq 1 ] || fail "the logs were mixed"
echo "durable files: ok"
