#!/usr/bin/env bash
# The real player where /proc is not mounted (a container or a sandbox without it; here an empty
# file system over /proc, in a mount namespace of the test's own): the sample's pack loads from
# a file:// URL, and from an http:// URL whose whole copy an earlier run (with /proc) left in the
# cache, which is neither taken for damaged, deleted nor downloaded again (its entry file is the
# very file the first run renamed in). The sanitizers read their options from
# /proc/self/environ before the program runs, and the leak check needs /proc: the empty /proc
# holds that one file, whose options turn the leak check off, as under strace.
# Usage: without_proc_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
is_root || skip "hiding /proc needs root"
unshare -m true 2>/dev/null || skip "no mount namespace here"
make_scratch
export ALSOFT_DRIVERS=null
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}
make_sample_pack

# run_player WITHOUT_PROC URL: a headless run of the game at URL, with /proc hidden when
# WITHOUT_PROC is 1; its status in `status`, its standard error in err.
run_player() {
  local hide=()
  [ "$1" -eq 0 ] || hide=(unshare -m sh -c 'mount -t tmpfs none /proc && mkdir /proc/self &&
    printf "ASAN_OPTIONS=%s\000" "$ASAN_OPTIONS" >/proc/self/environ && exec "$@"' _)
  rm -f "$log"
  status=0
  HOME=$scratch/home traced timeout "$wait_seconds" "${hide[@]}" "$player" --headless --frames 30 "$2" \
    2>"$scratch/err" || status=$?
}

# loads URL: the game at URL ran its scripts, and nothing was said to have failed.
loads() {
  [ "$status" -eq 0 ] || fail "exit status $status for $1"
  log_shows "SampleUser.onInit: scripts are running" || fail "the game at $1 did not run"
  ! grep -q "failed to load\|is damaged" "$log" || fail "the pack at $1 failed or was taken for damaged"
}

run_player 1 "file://$pack"
loads "file://$pack"

start_file_server "$scratch/work/app/native"
url=http://127.0.0.1:$port/QelMain.qmk
run_player 0 "$url"
loads "$url"
entry=$(cached_files "$scratch/home" "$pack")
[ -n "$entry" ] || fail "no cache entry file holds the pack"
before=$(stat -c %i "$entry")
run_player 1 "$url"
loads "$url"
[ -f "$entry" ] || fail "the whole cached copy was deleted"
[ "$(stat -c %i "$entry")" = "$before" ] || fail "the whole cached copy was downloaded again"
echo "ok"
