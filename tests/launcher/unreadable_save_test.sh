#!/usr/bin/env bash
# A saved environment that is there but cannot be read is not taken for a missing one: the
# real player, whose open of the sample's save fails (EIO injected by strace), says so in
# the log and on standard error with the file's own path, runs the game without its values
# and does not save over it; the next run goes on counting from the save. Skipped without
# strace, or where it cannot trace.
# Usage: unreadable_save_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
save=$(game_folder "$pack")/Saves/SampleSave.qms
export ALSOFT_DRIVERS=null
can_trace || skip "strace cannot trace here"
make_sample_pack

# Runs the player for a few frames; its standard error goes to $scratch/err.
run() {
  local status=0
  HOME=$scratch/home timeout "$wait_seconds" "$@" --headless --frames 3 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}
run_count() { grep -o "SampleUser: run [0-9]*" "$log" | head -n 1; }

run "$player"
run "$player"
[ "$(run_count)" = "SampleUser: run 2" ] || fail "not run 2: $(run_count)"
cp "$save" "$scratch/saved.qms"

# The first open of the save fails: it is opened by its name in its folder, held open.
traced run strace -f -o /dev/null -e trace=openat \
  -e inject=openat:error=EIO:when=1 -P "$(basename "$save")" "$player"
grep -qF "] !!! Cannot read local player environment $save (Input/output error): it is not written in this run." \
  "$log" || fail "the failed read is not logged with its path"
grep -qF "Cannot read the saved environment '$save' (Input/output error)" "$scratch/err" ||
  fail "the failed read is not on standard error: $(cat "$scratch/err")"
grep -q "Failed to load local player environment" "$log" && fail "the failed read was taken for a missing save"
[ "$(run_count)" = "SampleUser: run 1" ] || fail "the game did not go on without its save: $(run_count)"
grep -qF "] !!! Local player environment $save not written: it could not be read in this run." "$log" ||
  fail "the refused save is not logged"
cmp -s "$save" "$scratch/saved.qms" || fail "the save was written over"

run "$player"
[ "$(run_count)" = "SampleUser: run 3" ] || fail "the next run did not go on from run 2: $(run_count)"
echo "runs 1 and 2, a run whose read of the save failed (run 1, nothing saved), then run 3"
