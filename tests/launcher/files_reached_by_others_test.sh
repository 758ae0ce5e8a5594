#!/usr/bin/env bash
# The real player's files where other users, file systems without locks and odd files reach
# them:
# - links planted by user nobody in a sticky folder that others may write (1777): the frame,
#   the WAV and the log are not written through them, as the kernel's protection of links
#   would refuse, whether or not the machine turns it on: the file they name stays as it was
#   (a dangling one's is not made), with status 1 for the frame and the WAV and a line that
#   says why; a link of the player's own user there is still followed;
# - flock failing with ENOLCK (strace), as on NFS without its lock service: a second player
#   neither empties nor writes over the log of a player that runs, and says so; saves and the
#   frame are written as before there were locks, and no temporary file is left, whether every
#   lock fails or only the first of a temporary file;
# - FIFOs at the save and at the log make the player wait for nothing: each is refused with
#   a line naming it, and a termination request during start-up ends the player at once;
# - a failed flush of the WAV's folder says that the new WAV is in place (status 1).
# Parts whose tool or right is missing here (root and setpriv, strace) say so and are skipped.
# Usage: files_reached_by_others_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit running KILL
home=$scratch/home
# A failure shows the log, unless a FIFO stands at its name (its read would wait).
show_failure() { [ -p "$log" ] || cat "$log" 2>/dev/null || true; }
export ALSOFT_DRIVERS=null
have_strace=0
can_trace && have_strace=1
# What the player left beside the files it writes.
temporaries() { find "$@" -name '*.qel-*.tmp' 2>/dev/null | LC_ALL=C sort | tr '\n' ' '; }
make_sample_pack
# Runs the player headless; its status in $status, its standard error in $scratch/err.
run() {
  status=0
  timeout "$wait_seconds" "$player" --headless "$@" 2>"$scratch/err" || status=$?
}
HOME=$home run --frames 3
[ "$status" -eq 0 ] || fail "exit status $status of the first run: $(cat "$scratch/err")"

# ---- Links planted by another user in a sticky folder ----
if ! prepare_nobody; then
  echo "$nobody_missing: no other user plants links"
else
  shared=$scratch/shared
  keep=$scratch/keep
  mkdir -p "$shared" "$keep"
  chmod 1777 "$shared"
  for file in important.tga important.wav important.log; do
    printf 'important data' >"$keep/$file"
  done
  as_nobody ln -s "$keep/important.tga" "$shared/frame.tga"
  as_nobody ln -s "$keep/important.wav" "$shared/sound.wav"
  as_nobody ln -s "$keep/new.tga" "$shared/dangling.tga"
  as_nobody ln -s "$keep/important.log" "$shared/QelClient.log"
  HOME=$home run --frames 3 --save-frame "$shared/frame.tga"
  [ "$status" -eq 1 ] || fail "exit status $status for nobody's frame.tga"
  # A HOME in the sticky folder, whose log name is nobody's link, and a dangling link.
  HOME=$shared run --frames 3 --save-frame "$shared/dangling.tga"
  [ "$status" -eq 1 ] || fail "exit status $status for nobody's dangling.tga"
  grep -qF "Cannot write the log file '$shared/QelClient.log' (Permission denied)" "$scratch/err" ||
    fail "the refused log is not said: $(cat "$scratch/err")"
  grep -qF "] !!! The link '$shared/frame.tga' is not followed: another user's link in a sticky folder" "$log" ||
    fail "the refused link is not logged"
  grep -qF "] XXX Cannot save the last frame to '$shared/frame.tga' (Permission denied)" "$log" ||
    fail "the refused frame is not logged"
  grep -qF "Cannot save the last frame to '$shared/dangling.tga' (Permission denied)" "$scratch/err" ||
    fail "the refused dangling frame is not said without a log: $(cat "$scratch/err")"
  HOME=$home run --frames 3 --save-sound "$shared/sound.wav"
  [ "$status" -eq 1 ] || fail "exit status $status for nobody's sound.wav"
  grep -qF "cannot write the sound file '$shared/sound.wav' (Permission denied: the link '$shared/sound.wav' is another user's" \
    "$scratch/err" || fail "the refused WAV is not said: $(cat "$scratch/err")"
  for file in important.tga important.wav important.log; do
    [ "$(cat "$keep/$file")" = "important data" ] || fail "$file was written through nobody's link"
  done
  [ ! -e "$keep/new.tga" ] || fail "nobody's dangling link made keep/new.tga"
  # The player's own link there is followed.
  ln -s "$keep/own.tga" "$shared/own.tga"
  HOME=$home run --frames 3 --save-frame "$shared/own.tga"
  [ "$status" -eq 0 ] || fail "exit status $status through root's own link: $(cat "$scratch/err")"
  [ "$(stat -c %s "$keep/own.tga")" -gt 2000000 ] || fail "no frame through root's own link"
  [ -z "$(temporaries "$shared" "$keep")" ] || fail "left behind: $(temporaries "$shared" "$keep")"
fi

if [ $have_strace -eq 0 ]; then
  echo "no strace here: locks that fail and the flush of the WAV's folder are not tried"
else
  # ---- A second player whose lock of the log fails ----
  rm -f "$log"
  HOME=$home "$player" --headless 2>/dev/null &
  running=$!
  wait_for_log "SampleUser: run" "$running" || fail "the first player did not run its game ($wait_failure)"
  cp "$log" "$scratch/before"
  status=0
  HOME=$home traced timeout "$wait_seconds" strace -f -qq -o /dev/null -e trace=flock -e inject=flock:error=ENOLCK \
    "$player" --headless --frames 3 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status of the player whose locks fail: $(cat "$scratch/err")"
  kill -TERM "$running"
  wait_for_end "$running" "SIGTERM (the running player)"
  running=
  [ "$status" -eq 0 ] || fail "exit status $status of the running player"
  grep -qF "The log file '$log' cannot be locked (No locks available): its old lines are kept" "$scratch/err" ||
    fail "the unlocked log is not said: $(cat "$scratch/err")"
  size=$(stat -c %s "$scratch/before")
  cmp -s -n "$size" "$scratch/before" "$log" || fail "the running player's log was emptied or written over"
  grep -q "SampleUser: run" "$scratch/before" || fail "the running player's first lines are missing"
  [ -z "$(temporaries "$home")" ] || fail "left behind: $(temporaries "$home")"

  # ---- Saves and frames where every lock fails, then where one fails ----
  status=0
  HOME=$home traced timeout "$wait_seconds" strace -f -qq -o /dev/null -e trace=flock -e inject=flock:error=ENOLCK \
    "$player" --headless --frames 5 --save-frame "$scratch/f.tga" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status where every lock fails: $(cat "$scratch/err")"
  grep -qF "] ... Wrote local player environment $(game_folder "$pack" QelSample "$home")/Saves/SampleSave.qms." "$log" ||
    fail "the save was not written"
  [ "$(stat -c %s "$scratch/f.tga")" -gt 2000000 ] || fail "no frame where every lock fails"
  [ -z "$(temporaries "$scratch")" ] || fail "left behind: $(temporaries "$scratch")"
  # Which flock is the first one of a temporary file, counted as strace counts: per thread.
  HOME=$home traced timeout "$wait_seconds" strace -f -qq -y -o "$scratch/locks" -e trace=flock "$player" --headless \
    --frames 5 --save-frame "$scratch/f.tga" 2>/dev/null || fail "exit status $? under strace"
  number=$(awk '/flock\(/ { n[$1]++ } /flock\([0-9]+<[^>]*\.qel-[0-9]+-[0-9]+\.tmp>/ { print n[$1]; exit }' \
    "$scratch/locks")
  [ -n "$number" ] || fail "no lock of a temporary file: $(cat "$scratch/locks")"
  status=0
  HOME=$home traced timeout "$wait_seconds" strace -f -qq -o /dev/null -e trace=flock -e inject=flock:error=ENOLCK:when="$number" \
    "$player" --headless --frames 5 --save-frame "$scratch/f.tga" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status where one lock fails: $(cat "$scratch/err")"
  [ -z "$(temporaries "$scratch")" ] || fail "left behind where one lock fails: $(temporaries "$scratch")"

  # ---- A failed flush of the WAV's folder ----
  mkdir -p "$scratch/sound"
  echo older >"$scratch/sound/out.wav"
  status=0
  HOME=$home traced strace -f -qq -o /dev/null -P "$scratch/sound" -e trace=fsync -e inject=fsync:error=EIO \
    "$player" --headless --frames 10 --save-sound "$scratch/sound/out.wav" 2>"$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status when the WAV's folder is not flushed"
  grep -qF "the sound file '$scratch/sound/out.wav' is in place, but its folder could not be flushed to the disk (Input/output error)" \
    "$scratch/err" || fail "the unflushed folder is not said as it is: $(cat "$scratch/err")"
  grep -qF "cannot save the sound file" "$scratch/err" && fail "said not to be saved: $(cat "$scratch/err")"
  [ "$(head -c 4 "$scratch/sound/out.wav")" = RIFF ] || fail "the new WAV is not in place"
fi

# ---- FIFOs at the save and at the log ----
save=$(game_folder "$pack" QelSample "$home")/Saves/SampleSave.qms
rm -f "$save" "$log"
mkfifo "$save" "$log"
HOME=$home run --frames 3
[ "$status" -eq 0 ] || fail "exit status $status with FIFOs at the save and the log (124: it waited)"
grep -qF "Cannot read the saved environment '$save' (not a regular file): it is not written in this run" \
  "$scratch/err" || fail "the FIFO at the save is not said: $(cat "$scratch/err")"
[ "$(grep -cF "Cannot write the log file '$log' (not a regular file)" "$scratch/err")" -eq 1 ] ||
  fail "the FIFO at the log is not said once: $(cat "$scratch/err")"
[ -p "$save" ] || fail "the FIFO at the save was replaced"
# A termination request during the start-up, once the FIFO at the log has been met, ends the
# player at once: one SIGTERM. (The last run's standard error goes first: its line would be
# taken for this one's, and the signal sent before the player even began.)
rm -f "$scratch/err"
HOME=$home "$player" --headless 2>"$scratch/err" &
running=$!
wait_until -p "$running" grep -qsF "Cannot write the log file '$log'" "$scratch/err" ||
  fail "the FIFO at the log is not said ($wait_failure)"
kill -TERM "$running"
wait_for_end "$running" "one SIGTERM with a FIFO at the log"
running=
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM with a FIFO at the log"
[ -p "$log" ] || fail "the FIFO at the log was replaced"
echo "ok"
