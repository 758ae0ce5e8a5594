#!/usr/bin/env bash
# The real player among other players and users of the machine:
# - a player started in a PID namespace of its own on the same HOME (a container, a sandbox)
#   leaves alone the temporary save of a player that is still writing it, held here by strace
#   at the save's rename;
# - as an unprivileged user (nobody), the frame is written where a plain open would write it:
#   in place in a folder that takes no new file (0555) and over another user's writable file in
#   a sticky folder (1777), which the log says, and through a dangling link to the file it names;
# - with a HOME nobody may write, which takes no log, the failures are said on standard error;
# - a failed flush of the frame's folder (strace fails that fsync) is a failed save, status 1,
#   logged as what it is: the new frame in place, its folder not flushed;
# - a log whose first open fails (strace) and whose second succeeds says so on standard error,
#   never that the player runs without a log.
# Parts whose tool or right is missing here (strace, root, PID namespaces) say so and are skipped.
# Usage: shared_machine_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit holder KILL
home=$scratch/home
export ALSOFT_DRIVERS=null
have_strace=0
can_trace && have_strace=1
root=0
is_root && root=1

# children PID: the processes PID started.
children() { cat /proc/"$1"/task/*/children 2>/dev/null || true; }
# tracer_of PID: the strace that PID is or runs (empty while there is none).
tracer_of() {
  local pid comm
  for pid in "$1" $(children "$1"); do
    read -r comm <"/proc/$pid/comm" 2>/dev/null || continue
    [ "$comm" != strace ] || { echo "$pid"; return 0; }
  done
}
# at_rename TRACER: true when a thread of a process TRACER traces waits at the entry of a
# rename in a folder (renameat, x86-64 system call 264), where strace holds the save's.
at_rename() {
  local pids=("$1") next=() pid task call
  while [ ${#pids[@]} -gt 0 ]; do
    next=()
    for pid in "${pids[@]}"; do
      for task in /proc/"$pid"/task/*; do
        [ "$pid" = "$1" ] && continue
        read -r call _ <"$task/syscall" 2>/dev/null || continue
        [ "$call" = 264 ] && return 0
      done
      next+=($(children "$pid"))
    done
    pids=("${next[@]}")
  done
  return 1
}

# Which of a run's renames (strace's record in $1) gives a file the name $2 in its folder (the
# files are renamed in their folders, held open): its number.
rename_number() {
  grep -n '^[0-9]* *renameat(' "$1" | grep -nF ", \"$(basename "$2")\")" | head -n 1 | cut -d: -f1 || true
}

make_sample_pack
# The first run makes the save and its folder (a save found missing is made by a link, never
# a rename over what may have appeared since); the second replaces the save (and, with strace,
# tells which rename is the save's).
saves=$(game_folder "$pack" QelSample "$home")/Saves
save=$saves/SampleSave.qms
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 || fail "exit status $?"
if [ $have_strace -eq 1 ]; then
  HOME=$home traced strace -f -qq -o "$scratch/renames" -e trace=renameat "$player" --headless --frames 3 ||
    fail "exit status $?"
  save_rename=$(rename_number "$scratch/renames" "$save")
  [ -n "$save_rename" ] || fail "no rename of the save: $(cat "$scratch/renames")"
else
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 || fail "exit status $?"
fi
[ -f "$save" ] || fail "no save written"

# ---- Two PID namespaces on one HOME ----
namespace=()
if [ $root -eq 1 ]; then
  namespace=(unshare --pid --fork --mount-proc)
else
  namespace=(unshare -U -r --pid --fork --mount-proc)
fi
if [ $have_strace -eq 0 ]; then
  echo "no strace here: the two PID namespaces are not tried"
elif ! "${namespace[@]}" true 2>/dev/null; then
  echo "no PID namespace here: the two PID namespaces are not tried"
else
  # Player A: its save's rename held by strace, its temporary save held meanwhile. Once A
  # waits at that rename, strace itself is stopped until player B has ended: A cannot go on
  # (strace resumes its threads) however long B takes on a loaded machine. The delay only
  # keeps A at the rename until the test has stopped strace.
  HOME=$home traced strace -f -qq -o /dev/null -e trace=renameat \
    -e inject=renameat:delay_enter=20000000:when="$save_rename" "$player" --headless --frames 10 \
    2>"$scratch/a.err" &
  holder=$!
  tracer=
  at_exit '[ -z "$tracer" ] || kill -KILL "$tracer" 2>/dev/null || true'
  held() { ls "$saves" | grep -q '^SampleSave\.qms\.qel-.*\.tmp$'; }
  held_at_rename() {
    tracer=$(tracer_of "$holder")
    [ -n "$tracer" ] && held && at_rename "$tracer"
  }
  if ! wait_until -p "$holder" held_at_rename; then
    held || fail "player A did not hold its temporary save ($wait_failure)"
    fail "player A did not reach its save's rename ($wait_failure)"
  fi
  kill -STOP "$tracer"
  # Player B on the same HOME, in a PID namespace where A's pid names no process.
  status=0
  HOME=$home timeout "$wait_seconds" "${namespace[@]}" "$player" --headless --frames 3 2>"$scratch/b.err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status of player B"
  grep -q "Wrote local player environment\|Failed to write local player environment" "$log" &&
    fail "player A's save ended before player B did: nothing was tried"
  held ||
    fail "player B removed player A's temporary save: $(grep "Temporary files" "$home"/QelClient-*.log)"
  kill -CONT "$tracer"
  wait_for_end "$holder" "its 10 frames (player A)"
  holder=
  tracer=
  [ "$status" -eq 0 ] || fail "exit status $status of player A: $(cat "$scratch/a.err")"
  second=$home/QelClient-2.log
  [ -f "$second" ] || fail "player B did not log beside A: $(cat "$scratch/b.err")"
  grep -q "Temporary files left by ended runs removed" "$second" &&
    fail "player B removed a file: $(grep "Temporary files" "$second")"
  grep -q "Failed to write local player environment" "$log" && fail "player A could not write its save"
  grep -q "] ... Wrote local player environment $save" "$log" || fail "player A did not write its save"
  [ "$(ls "$saves")" = SampleSave.qms ] || fail "left in Saves: $(ls "$saves")"
fi

# ---- Where a plain open would write, as nobody ----
if ! prepare_nobody; then
  echo "$nobody_missing: the frame is not written as another user"
else
  mkdir -p "$scratch/ro" "$scratch/sticky" "$scratch/made"
  for folder in ro sticky; do
    echo "old frame" >"$scratch/$folder/last.tga"
    chmod 666 "$scratch/$folder/last.tga"
  done
  chmod 555 "$scratch/ro"
  chmod 1777 "$scratch/sticky"
  chmod 777 "$scratch/made"
  ln -s made/last.tga "$scratch/link.tga"
  for frame in ro/last.tga sticky/last.tga link.tga; do
    status=0
    as_nobody timeout "$wait_seconds" "$nobody_player" --headless --frames 3 --save-frame "$scratch/$frame" \
      2>"$scratch/err" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status for $frame: $(cat "$scratch/err")"
    written=$scratch/$frame
    [ "$frame" = link.tga ] && written=$scratch/made/last.tga
    # 2,457,618 bytes for 1024x600.
    [ "$(stat -c %s "$written")" -gt 2000000 ] || fail "no frame written to $written"
    case $frame in
    link.tga) [ -L "$scratch/link.tga" ] || fail "the link was replaced" ;;
    *)
      grep -qF "it is rewritten in place, which a failure or a kill leaves damaged" "$nobody_home/QelClient.log" ||
        fail "the log does not say that $frame was rewritten in place"
      [ "$(stat -c %U "$written")" = root ] || fail "$frame changed hands"
      ;;
    esac
  done
  [ "$(ls "$scratch/ro" "$scratch/sticky" "$scratch/made" | grep -c qel-)" -eq 0 ] ||
    fail "files left beside the frames: $(ls "$scratch/ro" "$scratch/sticky" "$scratch/made")"
  chmod 755 "$scratch/ro"
  # A HOME that takes no log: the failures the log would hold are said on standard error.
  ro_home=$scratch/ro-home
  mkdir -p "$ro_home"
  chmod 555 "$ro_home"
  status=0
  as_nobody env HOME="$ro_home" timeout "$wait_seconds" "$nobody_player" --headless --frames 3 --save-frame "$ro_home/last.tga" \
    2>"$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status with a read-only HOME: $(cat "$scratch/err")"
  for said in "Cannot save the last frame to '$ro_home/last.tga' (Permission denied)" \
    "Cannot save '$(game_folder "$pack" QelSample "$ro_home")/Saves/SampleSave.qms'"; do
    grep -qF "$said" "$scratch/err" || fail "not said with a read-only HOME: $said: $(cat "$scratch/err")"
  done
  grep -qF "the log says why" "$scratch/err" && fail "sent to a log that was never written: $(cat "$scratch/err")"
fi

if [ $have_strace -eq 0 ]; then
  echo "no strace here: failed flushes and opens are not tried"
  echo "ok"
  exit 0
fi

# ---- A failed flush of the frame's folder ----
mkdir -p "$scratch/synced"
status=0
HOME=$home traced strace -f -qq -o /dev/null -P "$scratch/synced" -e trace=fsync -e inject=fsync:error=EIO \
  "$player" --headless --frames 3 --save-frame "$scratch/synced/last.tga" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status when the folder's flush fails"
grep -qF "] XXX The last frame is in place in '$scratch/synced/last.tga', but its folder could not be flushed to the disk (Input/output error)" \
  "$log" || fail "the failed flush is not logged as it is"
grep -qF "The last frame is in place in '$scratch/synced/last.tga', but its folder could not be flushed" \
  "$scratch/err" || fail "standard error does not say the frame is in place: $(cat "$scratch/err")"

# ---- A log whose first open fails ----
status=0
HOME=$home traced strace -f -qq -o /dev/null -P "$log" -e trace=openat -e inject=openat:error=EIO:when=1 \
  "$player" --headless --frames 3 2>"$scratch/err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status when the log's first open fails"
grep -qF "The log file '$log' opened at a second try" "$scratch/err" ||
  fail "the second try is not said: $(cat "$scratch/err")"
grep -q "without a log" "$scratch/err" && fail "said to run without a log: $(cat "$scratch/err")"
grep -q "] ... Average FPS : " "$log" || fail "the log is not whole"
echo "ok"
