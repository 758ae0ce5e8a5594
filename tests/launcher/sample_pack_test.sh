#!/usr/bin/env bash
# Builds the sample pack with the project's tool, runs the real player on it headless with
# a frame limit and checks its exit status and the order of its log lines; then a missing,
# a corrupt and a cut pack each end the player cleanly with their log lines.
# Usage: sample_pack_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work/app/native"
cd "$scratch/work"
log=$scratch/home/QelClient.log
pack=$scratch/work/app/native/QelMain.qmk
uri=file://$scratch/work/app/native/QelMain.qmk

fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null || true; exit 1; }

# The texts after the log prefix, in order, must appear in the log in that order.
expect_in_order() {
  local from=1 text found
  for text in "$@"; do
    found=$(tail -n +"$from" "$log" | grep -n -F -m1 -- "] ... $text" | cut -d: -f1 || true)
    [ -n "$found" ] || fail "missing, or out of order: $text"
    from=$((from + found))
  done
}

run_player() {
  local status=0
  HOME=$scratch/home timeout 120 "$player" --headless "$@" || status=$?
  [ "$status" -ne 124 ] || fail "the player hung"
  return "$status"
}

"$maker" "$sample" "$pack" >/dev/null || fail "the sample pack was not built"

run_player --frames 10 --save-frame "$scratch/last.tga" || fail "exit status $? on the sample pack"
expect_in_order "No Loading Pack" "Loading $uri" "$uri loaded" "Loading game 'QelSample'" \
  "Loaded game 'QelSample' in " "Application Pack Path : $scratch/work/app/native/ (from $uri)" \
  "Created player 0" "Sent application message: onApplicationWillQuit to user: 0" "Destroyed player 0"
grep -q '\] XXX ' "$log" && fail "error lines in the log"
grep -q '\] !!! ' "$log" && fail "warnings in the log"
# Frames were presented: the last one was saved, a 1024x600 true-colour TGA.
[ -f "$scratch/last.tga" ] || fail "no saved frame"
if command -v identify >/dev/null; then
  [ "$(identify -format '%w %h' "$scratch/last.tga")" = "1024 600" ] || fail "saved frame is no 1024x600 image"
else
  [ "$(stat -c %s "$scratch/last.tga")" -ge $((18 + 1024 * 600 * 3)) ] || fail "saved frame too small"
fi

# A missing pack: logged, and the player ends at once.
rm "$pack"
run_player --frames 10 || fail "exit status $? without a pack"
expect_in_order "No Loading Pack" "Loading $uri" "$uri failed to load"
grep -q "Loading game" "$log" && fail "a game was loaded without a pack"

# A corrupt pack and a pack cut short are refused the same way.
printf 'not a pack at all' > "$pack"
run_player --frames 10 || fail "exit status $? with a corrupt pack"
expect_in_order "Loading $uri" "$uri failed to load"
"$maker" "$sample" "$pack" >/dev/null
head -c 40 "$pack" > "$pack.cut" && mv "$pack.cut" "$pack"
run_player --frames 10 || fail "exit status $? with a cut pack"
expect_in_order "Loading $uri" "$uri failed to load"
grep -q "Loading game" "$log" && fail "a game was loaded from a cut pack"
echo "sample pack test passed"
