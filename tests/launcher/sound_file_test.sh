#!/usr/bin/env bash
# --save-sound on the real player: the WAV file gets exactly the name given, whatever its
# characters ('#', a line feed and a configuration line); a name that cannot take a file (a
# missing folder, a link to /dev/full) is refused with status 1 before anything runs; on a full
# disk the run ends with status 1 and no file is named; nothing of the run is left in TMPDIR
# or beside the file, even when SIGQUIT or SIGUSR1 ends it; TMPDIR plays no part. A kill as the
# complete WAV takes its name (strace kills the player at the rename) leaves the named file as
# it was and the WAV under a temporary name, which the next run writing a WAV in that folder
# removes; as nobody, a writable WAV in a folder that takes no new file is written in place.
# Usage: sound_file_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
mkdir -p "$scratch/o" "$scratch/tmp"
make_sample_pack
run_player() { HOME=$scratch/home TMPDIR=$scratch/tmp timeout "$wait_seconds" "$player" --headless "$@"; }

listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
# Entries of a folder, names with a line feed counted once.
count() { find "$1" -mindepth 1 -maxdepth 1 -printf . | wc -c; }

# Names OpenAL Soft's configuration would cut or read as more lines.
echo notes >"$scratch/o/notes"
names=("notes#take2.wav" $'two\nfile = evil.wav' 'cost $HOME.wav')
for name in "${names[@]}"; do
  status=0
  run_player --frames 30 --save-sound "$scratch/o/$name" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status for '$name'"
  is_whole_wav "$scratch/o/$name" || fail "no whole WAV file named '$name'"
done
[ "$(cat "$scratch/o/notes")" = notes ] || fail "o/notes was written"
[ ! -e "$scratch/o/evil.wav" ] || fail "o/evil.wav was written"
[ "$(count "$scratch/o")" -eq 4 ] || fail "other files beside the WAV files: $(listing "$scratch/o")"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "left in TMPDIR: $(listing "$scratch/tmp")"

# TMPDIR naming a missing folder changes nothing.
status=0
HOME=$scratch/home TMPDIR=$scratch/missing timeout "$wait_seconds" "$player" --headless --frames 5 \
  --save-sound "$scratch/o/tmpdir.wav" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status with TMPDIR missing"
is_whole_wav "$scratch/o/tmpdir.wav" || fail "no WAV file with TMPDIR missing"

# Names that cannot take a file: refused before the game runs.
ln -s /dev/full "$scratch/o/full.wav"
for target in "$scratch/missing/x.wav" "$scratch/o/full.wav"; do
  rm -f "$log"
  status=0
  run_player --frames 5 --save-sound "$target" 2>"$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status for $target"
  grep -qF "cannot write the sound file '$target' (" "$scratch/err" || fail "no message for $target"
  [ ! -e "$log" ] || fail "the game ran for $target"
done

# Ended by signals that are not termination requests: nothing left in TMPDIR or beside the
# file (the file is not named: it was not complete).
ulimit -c 0
# With job control a command started in the background keeps SIGQUIT (and SIGINT) as they
# are, instead of ignoring them.
set -m
for signal in QUIT USR1; do
  rm -f "$log"
  HOME=$scratch/home TMPDIR=$scratch/tmp "$player" --headless --save-sound "$scratch/o/killed.wav" 2>/dev/null &
  pid=$!
  wait_for_log "SND Driver Vendor" "$pid" || true
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  [ ! -e "$scratch/o/killed.wav" ] || fail "an incomplete WAV named after SIG$signal"
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "left in TMPDIR after SIG$signal: $(listing "$scratch/tmp")"
  [ "$(count "$scratch/o")" -eq 6 ] || fail "left beside the file after SIG$signal: $(listing "$scratch/o")"
done
set +m

# A disk too small for the sound (a tmpfs of 16 KiB in a mount namespace of its own, where
# the machine allows it): status 1, said on standard error, no file named.
mkdir -p "$scratch/small"
if is_root && unshare -m true 2>/dev/null; then
  status=0
  HOME=$scratch/home TMPDIR=$scratch/tmp unshare -m bash -c \
    'mount -t tmpfs -o size=16k tmpfs "$1" && shift && exec timeout "$@"' _ "$scratch/small" "$wait_seconds" \
    "$player" --headless --frames 60 --save-sound "$scratch/small/full-disk.wav" 2>"$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status on a full disk"
  grep -qF "cannot save the sound file '$scratch/small/full-disk.wav' (" "$scratch/err" ||
    fail "no message on a full disk: $(cat "$scratch/err")"
else
  echo "no mount namespace here: the full disk is not tried"
fi
# Killed as the complete WAV takes its name.
if can_trace; then
  mkdir -p "$scratch/k"
  echo older >"$scratch/k/killed.wav"
  # Which of the run's renames names the WAV (the game saves its environment before).
  renames=(rename renameat renameat2)
  HOME=$scratch/home TMPDIR=$scratch/tmp traced strace -f -qq -o "$scratch/renames" -e trace="$(IFS=,; echo "${renames[*]}")" \
    "$player" --headless --frames 30 --save-sound "$scratch/k/killed.wav" || fail "exit status $? under strace"
  # The call and its number among the calls of its kind, as strace counts them.
  read -r call number < <(awk '$2 ~ /^rename/ { c = $2; sub(/\(.*/, "", c); n[c]++ }
    $2 ~ /^rename/ && /["\/]killed\.wav"\)/ { print c, n[c]; exit }' "$scratch/renames") || true
  [ -n "${number:-}" ] || fail "no rename names the WAV: $(cat "$scratch/renames")"
  echo older >"$scratch/k/killed.wav"
  status=0
  HOME=$scratch/home TMPDIR=$scratch/tmp traced strace -f -qq -o /dev/null -e trace="$(IFS=,; echo "${renames[*]}")" \
    -e inject="$call":signal=KILL:when="$number" "$player" --headless --frames 30 \
    --save-sound "$scratch/k/killed.wav" 2>/dev/null || status=$?
  [ "$status" -ne 0 ] || fail "the player was not killed at the rename"
  [ "$(cat "$scratch/k/killed.wav")" = older ] || fail "the named file changed though the rename never came"
  left=$(ls "$scratch/k" | grep -v '^killed\.wav$' || true)
  [[ "$left" =~ ^killed\.wav\.qel-[0-9]+-[0-9]+\.tmp$ ]] || fail "left beside the file: $(listing "$scratch/k")"
  is_whole_wav "$scratch/k/$left" || fail "the file left is not the whole WAV"
  run_player --frames 5 --save-sound "$scratch/k/next.wav" || fail "exit status $? of the next run"
  [ "$(listing "$scratch/k")" = "./killed.wav ./next.wav " ] || fail "left after the next run: $(listing "$scratch/k")"
else
  echo "no strace here: the kill at the rename is not tried"
fi

# A writable WAV in a folder that takes no new file, as nobody: written in place, and said.
if prepare_nobody; then
  mkdir -p "$scratch/ro"
  echo older >"$scratch/ro/in-place.wav"
  chmod 666 "$scratch/ro/in-place.wav"
  chmod 555 "$scratch/ro"
  status=0
  as_nobody timeout "$wait_seconds" "$nobody_player" \
    --headless --frames 30 --save-sound "$scratch/ro/in-place.wav" 2>"$scratch/err" || status=$?
  chmod 755 "$scratch/ro"
  [ "$status" -eq 0 ] || fail "exit status $status in place: $(cat "$scratch/err")"
  is_whole_wav "$scratch/ro/in-place.wav" || fail "no whole WAV written in place"
  grep -qF "the sound file '$scratch/ro/in-place.wav' is written in place" "$scratch/err" ||
    fail "writing in place is not said: $(cat "$scratch/err")"
else
  echo "$nobody_missing: the WAV is not written as another user"
fi
echo "ok"
