#!/usr/bin/env bash
# The real player where it cannot write a log, and where its working folder cannot be read:
# 1. with HOME a file (nothing can be written there: no log, no save folder), a frame file
#    that cannot be saved is said on standard error with its reason, not sent to a log that
#    does not exist, and so is the sample's failed save;
# 2. from a working folder that was deleted, or whose path is too long to be read (1,139
#    characters), a pack given by its absolute path or its file:// URL runs as anywhere
#    else, with status 0; only the default pack and a relative path need the folder.
# Usage: no_log_no_folder_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
export ALSOFT_DRIVERS=null
make_sample_pack

# 1. No log.
touch "$scratch/not-a-folder"
status=0
HOME=$scratch/not-a-folder timeout "$wait_seconds" "$player" --headless --frames 3 --save-frame "$scratch/missing/last.tga" \
  2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a frame file that cannot be written"
grep -q "the log says why" "$scratch/err" && fail "standard error points to a log that does not exist: $(cat "$scratch/err")"
grep -qF "Cannot save the last frame to '$scratch/missing/last.tga' (No such file or directory)" "$scratch/err" ||
  fail "no reason for the frame on standard error: $(cat "$scratch/err")"
grep -qF "Cannot save '$(game_folder "$pack" QelSample "$scratch/not-a-folder")/Saves/SampleSave.qms': Not a directory" \
  "$scratch/err" ||
  fail "the failed save is not on standard error: $(cat "$scratch/err")"
echo "without a log: the frame's and the save's failures on standard error"

# 2. No working folder.
deep=$scratch/deep
mkdir "$deep"
cd "$deep"
while [ ${#PWD} -lt 1139 ]; do
  part=$(printf 'f%.0s' $(seq $((1139 - ${#PWD} - 1 < 200 ? 1139 - ${#PWD} - 1 : 200))))
  mkdir "$part"
  cd "$part"
done
[ ${#PWD} -eq 1139 ] || fail "the deep folder's path has ${#PWD} characters"
mkdir "$scratch/gone"
for where in deep gone; do
  if [ "$where" = gone ]; then
    cd "$scratch/gone"
    rmdir "$scratch/gone"
  fi
  for argument in "$pack" "file://$pack"; do
    rm -f "$log"
    status=0
    HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 3 "$argument" 2>"$scratch/err" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status for $argument from the $where folder: $(cat "$scratch/err")"
    grep -q "SampleUser: run" "$log" || fail "the game did not run for $argument from the $where folder"
  done
  status=0
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 3 app/native/QelMain.qmk 2>"$scratch/err" || status=$?
  [ "$status" -eq 2 ] || fail "exit status $status for a relative pack path from the $where folder"
  grep -q "cannot read the working directory" "$scratch/err" || fail "no message for the $where folder"
  echo "from the $where folder: an absolute pack path and its URL run, a relative one is refused (status 2)"
done
