#!/usr/bin/env bash
# The real player started with its standard descriptors 0, 1 and 2 closed (`exec 2>&-`, as
# some launchers and service managers start programs), through the command qel-player and as
# the player program qel-player-main itself: each one is opened on /dev/null before anything
# else is opened, so no file of the player's takes its number and nothing written to standard
# output or error lands in one. With --save-sound and a --save-frame that cannot be saved
# (status 1), the WAV is whole and valid and holds no text, and the log holds only stamped
# lines, the frame's error among them; so does the log without --save-sound, which would take
# descriptor 2. While it runs, descriptors 0, 1 and 2 are /dev/null.
# Usage: closed_descriptors_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
command -v soxi >/dev/null || fail "soxi (sox) is needed (scripts/install-deps.sh)"
make_scratch
kill_at_exit pid KILL
make_sample_pack
player_main=$(dirname "$player")/qel-player-main
unsaved=$scratch/missing/frame.tga
wav=$scratch/work/sound.wav

# start_closed PROGRAM ARGUMENTS...: PROGRAM headless in the background (pid), with descriptors
# 0, 1 and 2 closed, in a fresh environment that keeps only the sanitizers' options and
# ALSOFT_DRIVERS. run_closed: the same, waited for (two minutes at most); its status in status.
start_closed() {
  local keep=()
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS ALSOFT_DRIVERS; do
    [ -z "${!name:-}" ] || keep+=("$name=${!name}")
  done
  env -i HOME="$scratch/home" PATH="$PATH" "${keep[@]}" \
    sh -c 'exec 0<&- 1>&- 2>&-; exec "$@"' sh "$@" --headless &
  pid=$!
}
run_closed() {
  start_closed timeout "$wait_seconds" "$@"
  status=0
  wait "$pid" || status=$?
  pid=
}

# Every line of the log is one the log wrote: "[MM/DD hh:mm:ss] " and a level sign.
expect_only_stamped_lines() {
  [ -s "$log" ] || fail "no log ($1)"
  local raw
  raw=$(grep -a -v -E '^\[[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\] (\.\.\.|!!!|XXX) ' "$log" | head -n 3 || true)
  [ -z "$raw" ] || fail "lines of standard error in the log ($1): $raw"
  grep -q -F "] XXX Cannot save the last frame to '$unsaved'" "$log" ||
    fail "the frame's failure is not logged ($1)"
}

expect_whole_wav_without_text() {
  [ -f "$wav" ] || fail "no WAV ($1)"
  is_whole_wav "$wav" || fail "the WAV is not whole ($1): $(head -c 64 "$wav" | od -c | head -n 4)"
  [ "$(soxi -c "$wav") $(soxi -r "$wav")" = "1 44100" ] && [ "$(soxi -s "$wav")" -gt 0 ] ||
    fail "sox does not read a mono WAV of 44100 Hz with sound ($1): $(soxi "$wav" 2>&1)"
  ! grep -a -q -e "Cannot save" -e "$scratch" "$wav" || fail "the WAV holds text ($1)"
}

for program in "$player" "$player_main"; do
  what="$(basename "$program") with --save-sound"
  rm -f "$log" "$wav"
  run_closed "$program" --frames 3 --save-sound "$wav" --save-frame "$unsaved"
  [ "$status" -eq 1 ] || fail "exit status $status ($what)"
  expect_whole_wav_without_text "$what"
  expect_only_stamped_lines "$what"
done

what="qel-player without --save-sound"
rm -f "$log"
ALSOFT_DRIVERS=null run_closed "$player" --frames 3 --save-frame "$unsaved"
[ "$status" -eq 1 ] || fail "exit status $status ($what)"
expect_only_stamped_lines "$what"

# A running player's own view of them.
rm -f "$log"
ALSOFT_DRIVERS=null start_closed "$player"
wait_for_log "Created player 0" "$pid" || fail "the player did not start its game ($wait_failure)"
for descriptor in 0 1 2; do
  target=$(readlink "/proc/$pid/fd/$descriptor" || true)
  [ "$target" = /dev/null ] || fail "descriptor $descriptor is '$target', not /dev/null"
done
kill -TERM "$pid"
wait_for_end "$pid" "SIGTERM"
pid=
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "ok"
