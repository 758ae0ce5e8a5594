#!/usr/bin/env bash
# Starts the real player headless with a frame limit in a scratch directory and checks its
# exit status, its log, its usage for --help and its messages for bad arguments and a HOME
# that takes no log. Usage: player_test.sh path/to/qel-player
set -euo pipefail
player=$1
source "$(dirname "$0")/player_support.sh"
make_scratch

# With HOME set: the log lies in HOME and the player ends cleanly without a pack.
echo "stale line" > "$log"
HOME=$scratch/home "$player" --headless --frames 3 || fail "exit status $?"
[ -f "$log" ] || fail "no log in HOME"
grep -q "stale line" "$log" && fail "log not truncated"
line='^\[[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\] \.\.\. '
for text in "QelKernel initialized (memory used: [0-9]*, main thread ID: 0x[0-9a-f]*)$" \
            "Processor 0 :$" "Processor Type : N/A$" "Processor Speed : N/A$" \
            "Display Settings : N/A$" "OSVersion : N/A$" "Plugin Version release : 2.1.9.8$" \
            "No Loading Pack$"; do
  grep -q "$line$text" "$log" || fail "missing line: $text"
done
grep -q '\] XXX ' "$log" && fail "error lines in the log"

# "QelClient.cfg" in the working directory makes it the data directory.
touch QelClient.cfg
HOME=$scratch/home "$player" --headless || fail "exit status $? with QelClient.cfg"
[ -f "$scratch/work/QelClient.log" ] || fail "no log beside QelClient.cfg"
rm QelClient.cfg "$scratch/work/QelClient.log"

# Without HOME the working directory serves, never the file system root.
env -u HOME "$player" --headless || fail "exit status $? without HOME"
[ -f "$scratch/work/QelClient.log" ] || fail "no log in the working directory without HOME"

# --help and -h: the usage on standard output, nothing on standard error, status 0, and
# nothing started.
rm -f "$log"
for option in --help -h "--frames 3 --help"; do
  status=0
  # shellcheck disable=SC2086
  HOME=$scratch/home "$player" $option >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status for $option"
  head -n 1 "$scratch/out" | grep -q "^usage: .*qel-player \[--headless\]" || fail "no usage for $option: $(cat "$scratch/out")"
  grep -q -- "--save-frame FILE.tga" "$scratch/out" || fail "the usage of $option names no option"
  [ ! -s "$scratch/err" ] || fail "standard error for $option: $(cat "$scratch/err")"
  [ ! -f "$log" ] || fail "the player started for $option"
done

# A malformed command line is refused before anything starts.
if HOME=$scratch/home "$player" --frames 0 2>/dev/null; then fail "accepted --frames 0"; fi

# A pack path too long for a URI is refused with a message, before anything starts.
rm -f "$log"
status=0
HOME=$scratch/home "$player" --headless "$(printf 'p%.0s' $(seq 5000)).qmk" 2>"$scratch/err" || status=$?
[ "$status" -eq 2 ] || fail "exit status $status for a 5000-character pack path"
grep -q "the pack path is too long (5004 characters" "$scratch/err" || fail "no message for a long path: $(cat "$scratch/err")"
[ ! -f "$log" ] || fail "the player started with a pack path too long"

# Arguments that name no pack (.qmk): a message on standard error, the engine's failed load
# in the log, and the usual end.
mkdir -p folder
echo "no pack" > x.txt
for argument in x.txt x . / folder "$scratch/work"; do
  status=0
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 3 "$argument" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status for '$argument'"
  grep -qF "'$argument' is not an application pack" "$scratch/err" || fail "no message for '$argument'"
  grep -q "failed to load$" "$log" || fail "no failed load logged for '$argument'"
  grep -q "Average FPS" "$log" && fail "a frame rate without a frame for '$argument'"
done

# HOME that cannot take the log (a file; a read-only folder where permissions bind): said on
# standard error with the path, and the player goes on to its usual end.
touch "$scratch/not-a-folder"
homes=("$scratch/not-a-folder")
if ! is_root; then
  mkdir -p "$scratch/read-only" && chmod 555 "$scratch/read-only"
  homes+=("$scratch/read-only")
fi
for home in "${homes[@]}"; do
  status=0
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status with HOME=$home"
  grep -qF "Cannot write the log file '$home/QelClient.log'" "$scratch/err" ||
    fail "no message for HOME=$home: $(cat "$scratch/err")"
done
echo "player test passed"
