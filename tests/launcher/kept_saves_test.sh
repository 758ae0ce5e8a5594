#!/usr/bin/env bash
# A save the run found missing is kept by the real player wherever a file can be renamed, and
# once the run made its name, the run's later saves replace it. One case a run:
# - no-links: the game's Saves is the user's link into a FUSE file system of the test's own
#   (no_link_fs: a passthrough that refuses hard links with EPERM and a rename that replaces
#   nothing with EINVAL, as sshfs to a server without links and many sync folders do). The
#   first run writes its save, and the next run reads it (run 2). Before, every save failed
#   ("Operation not permitted") and every run counted 1.
# - no-links-killed: the same, the first run killed at the rename that puts its save in place
#   (strace), after the exclusive create that took the name: the next run finds an empty file
#   there, goes on from nothing, and its save replaces it (the run after counts 2).
# - flush-failed: every flush of the Saves folder fails (EIO, strace), and the game saves a
#   second time in its run (a count of 100): the first save's name was made, so the second
#   replaces it and the next run counts 101. Before, the second save was refused ("a file
#   appeared at its name after the read found none") and the next run counted 2.
# Skipped without FUSE (no-links cases) or strace.
# Usage: kept_saves_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
#        CASE [path/to/no_link_fs]
set -euo pipefail
player=$1
maker=$2
sample=$3
case=$4
no_link_fs=${5:-}
source "$(dirname "$0")/player_support.sh"
make_scratch
export ALSOFT_DRIVERS=null
home=$scratch/home
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}
run_count() { grep -o "SampleUser: run [0-9]*" "$log" | head -n 1 || true; }
# run [TRACER...]: the player (under TRACER, strace and its arguments) for a few frames; its
# standard error goes to $scratch/err. The status is in `status`.
run() {
  status=0
  if [ "$#" -gt 0 ]; then
    HOME=$home traced timeout "$wait_seconds" "$@" "$player" --headless --frames 6 "$pack" >/dev/null \
      2>"$scratch/err" || status=$?
  else
    HOME=$home timeout "$wait_seconds" "$player" --headless --frames 6 "$pack" >/dev/null 2>"$scratch/err" ||
      status=$?
  fi
}
expect_run() {
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$(run_count)" = "SampleUser: run $1" ] || fail "not run $1: '$(run_count)'"
  ! grep -q "Cannot save" "$scratch/err" || fail "a save failed: $(cat "$scratch/err")"
}

if [ "$case" = flush-failed ]; then
  can_trace || skip "strace cannot trace here"
  copy_quiet_sample "$scratch/game" 'if nFrame == 4 then
    local hUser = this.getUser ( )
    user.setEnvironmentVariable ( hUser, "runs", 100 )
    user.saveEnvironment ( hUser )
    log.message ( "Saved again" )
end'
  make_sample_pack "$scratch/game"
  saves=$(game_folder "$pack")/Saves
  mkdir -p "$saves"
  run strace -f -qq -o /dev/null -P "$saves" -e trace=fsync -e inject=fsync:error=EIO
  grep -q "Saved again" "$log" || fail "the game did not save a second time"
  grep -q "a file appeared at its name" "$scratch/err" &&
    fail "the second save was refused as another's: $(cat "$scratch/err")"
  run
  [ "$(run_count)" = "SampleUser: run 101" ] ||
    fail "the second save did not replace the first: '$(run_count)', not run 101"
  echo "a failed flush of the folder: the second save replaced the first (run 101)"
  echo "ok"
  exit 0
fi

[ -n "$no_link_fs" ] && [ -x "$no_link_fs" ] || skip "the FUSE file system was not built (no libfuse3)"
[ -e /dev/fuse ] || skip "no /dev/fuse"
make_sample_pack
backing=$scratch/backing
mounted=$scratch/mounted
mkdir -p "$backing" "$mounted"
"$no_link_fs" "$backing" "$mounted" -f 2>"$scratch/fuse-err" &
fuse=$!
at_exit "fusermount3 -u '$mounted' 2>/dev/null || umount -l '$mounted' 2>/dev/null || true"
kill_at_exit fuse
mounted_now() { grep -qF " $mounted fuse" /proc/mounts; }
wait_until -t 20 -p "$fuse" mounted_now || skip "the FUSE file system could not be mounted: $(cat "$scratch/fuse-err")"
# The user keeps the game's saves in the sync folder, by a link of the user's own.
mkdir -p "$mounted/game"
folder=$(game_folder "$pack")
mkdir -p "$folder"
ln -s "$mounted/game" "$folder/Saves"
save=$backing/game/SampleSave.qms

if [ "$case" = no-links-killed ]; then
  can_trace || skip "strace cannot trace here"
  # The first plain rename in the saves' folder is the one over the file that took the name.
  run strace -f -qq -o /dev/null -P "$mounted/game" -e trace=renameat \
    -e inject=renameat:error=EIO:signal=KILL:when=1
  [ "$status" -ne 0 ] || fail "the run was not killed at its rename"
  [ -f "$save" ] && [ ! -s "$save" ] || fail "no empty file took the save's name before the kill"
  run
  expect_run 1
  grep -q "Corrupted local player environment" "$log" || fail "the empty file was not read as a damaged save"
  [ -s "$save" ] || fail "the empty file was not replaced by the save"
else
  run
  expect_run 1
  [ -s "$save" ] || fail "the save is not in the FUSE file system"
fi
run
expect_run 2
echo "$case: the save was kept on a file system without links or no-replace renames"
echo "ok"
