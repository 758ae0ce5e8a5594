#!/usr/bin/env bash
# A game's Cache and Saves kept outside HOME by the user's own links, on the real player. The
# user's own links are the user's choice: the game reads and writes through them as through
# its own folders, and a link that cannot be read is a failure, never a missing file.
# CASE is one of:
# - cache: the game's Cache is the user's link to a folder outside HOME (W/cache). A file the
#   game downloads from python3's http.server on 127.0.0.1 completes (status 1) and its entry
#   lands in W/cache; a later run, the server gone and revalidation off (network streams 0),
#   reads the same bytes back from that entry. Before, the entry's path, once the link was
#   followed, was judged to lie outside the game's folder: the status stayed -2 with the
#   server up, nothing was cached, and a stored entry was never read.
# - unreadable-link: the game's Saves is the user's link (to a network file system, say)
#   whose every read fails for one run (readlink and readlinkat of the link fail with EIO,
#   then with ETIMEDOUT, injected by strace). That run reads no save and writes none: the
#   game runs without its values (run 1), the save outside is byte for byte as it was, and
#   the log and standard error say that the save could not be read, and why; the next run
#   counts on from the save. Before, the failed walk was taken for a missing save: the game
#   started from nothing, said nothing on standard error, and with a single failed read
#   wrote a fresh save over the user's. Skipped without strace, or where it cannot trace.
# Usage: users_linked_folders_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample CASE
set -euo pipefail
player=$1
maker=$2
sample=$3
case=$4
source "$(dirname "$0")/player_support.sh"
case $case in
cache) ;;
unreadable-link) can_trace || skip "strace cannot trace here" ;;
*) fail "no case named $case here" ;;
esac
make_scratch
export ALSOFT_DRIVERS=null
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}
# The user's folder outside HOME, where the links lead.
outside=$scratch/outside

# run [COMMAND...]: the player on the pack, started by COMMAND (a tracer) when one is given,
# for frames frames (the cache's game quits by itself before); status 0 expected, standard
# error in $scratch/err.
run() {
  local status=0
  HOME=$scratch/home timeout "$wait_seconds" "$@" "$player" --headless --frames "$frames" "$pack" \
    >/dev/null 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

if [ "$case" = cache ]; then
  mkdir -p "$scratch/site"
  head -c 240 /dev/urandom | base64 -w0 >"$scratch/site/linked.txt"
  start_file_server "$scratch/site" "$scratch/requests"
  # Online, the game downloads linked.txt; offline (mode.lua in its folder says so) it turns
  # revalidation off and reads the entry stored before. Either way it logs the status the
  # entry settles on (1, or a failure: -2, and offline -1, no entry) with the entry's text,
  # and quits; it gives up after 60 s of its own time.
  copy_quiet_sample "$scratch/game" "if nFrame == 3 then
    sMode = \"online\"
    pcall ( dofile, \"mode.lua\" )
    log.message ( \"Cache: mode \", sMode )
    if sMode == \"offline\" then
        application.setOption ( application.kOptionNetworkStreams, 0 )
    else
        cache.addFile ( \"linked.txt\", \"http://127.0.0.1:$port/linked.txt\" )
    end
    nSince = application.getTotalFrameTime ( )
elseif nFrame > 3 then
    local nStatus = cache.getFileStatus ( \"linked.txt\" )
    local bSettled = nStatus == 1 or nStatus == -2 or nStatus == -1 and sMode == \"offline\"
    if bSettled or application.getTotalFrameTime ( ) - nSince > 60 then
        log.message ( \"Cache: status \", nStatus, \" text \", cache.getFileContentAsString ( \"linked.txt\" ) )
        application.quit ( )
    end
end"
  make_sample_pack "$scratch/game"
  folder=$(game_folder "$pack")
  frames=1000000
  mkdir -p "$folder" "$outside/cache"
  ln -s "$outside/cache" "$folder/Cache"
  expected="Cache: status 1 text $(cat "$scratch/site/linked.txt")"
  # settled: the status and text the game logged (its first 80 characters).
  settled() { grep -o 'Cache: status .*' "$log" | cut -c1-80; }

  run
  grep -q "Cache: mode online" "$log" || fail "the game did not run its download"
  grep -qF -- "$expected" "$log" ||
    fail "the download through the user's link did not complete with the file's text: '$(settled)'"
  grep -q "lies outside the game's folder" "$log" && fail "the user's own link was refused: $(grep -m1 "lies outside" "$log")"
  [ -n "$(cached_files "$outside/cache" "$scratch/site/linked.txt")" ] ||
    fail "no entry with the file's bytes in the folder the user's link names ($outside/cache)"
  echo "online: the download completed, its entry in $outside/cache"

  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
  printf 'sMode = "offline"\n' >"$folder/mode.lua"
  run
  grep -q "Cache: mode offline" "$log" || fail "the game did not run offline"
  grep -qF -- "$expected" "$log" || fail "the entry stored through the user's link was not read back: '$(settled)'"
  echo "offline: the entry read back through the user's link"
  echo "ok"
  exit 0
fi

# ---- unreadable-link ----
make_sample_pack
frames=20
folder=$(game_folder "$pack")
save=$folder/Saves/SampleSave.qms
run_count() { grep -o "SampleUser: run [0-9]*" "$log" | head -n 1 || true; }
run
mkdir -p "$outside"
mv "$folder/Saves" "$outside/saves"
ln -s "$outside/saves" "$folder/Saves"
run
[ "$(run_count)" = "SampleUser: run 2" ] || fail "the save did not count run 2 through the user's link: $(run_count)"
runs=2

# Every read of the link fails for a run: by its path (readlink), by its name in the game's
# folder (readlinkat from the folder), and by a descriptor of the link itself (readlinkat of
# an empty path), which strace's -P matches through the descriptor's path.
for reason in "EIO Input/output error" "ETIMEDOUT Connection timed out"; do
  error=${reason%% *}
  text=${reason#* }
  fail_context=$error
  cp "$outside/saves/SampleSave.qms" "$scratch/kept.qms"
  traced run strace -f -qq -o "$scratch/trace" -e trace=readlink,readlinkat \
    -e inject=readlink,readlinkat:error="$error" -P "$folder/Saves" -P Saves
  grep -q "INJECTED" "$scratch/trace" ||
    fail "no read of the link failed: the player read it in a way strace's -P does not match"
  grep -q "Failed to load local player environment" "$log" && fail "the failed read of the link was taken for a missing save"
  grep -qF "] !!! Cannot read local player environment $save ($text): it is not written in this run." "$log" ||
    fail "the log does not say that the save could not be read, and why"
  grep -qF "Cannot read the saved environment '$save' ($text)" "$scratch/err" ||
    fail "standard error does not say that the save could not be read, and why: $(cat "$scratch/err")"
  [ "$(run_count)" = "SampleUser: run 1" ] || fail "the game did not run without its save: $(run_count)"
  grep -qF "] !!! Local player environment $save not written: it could not be read in this run." "$log" ||
    fail "the log does not say that the save was not written"
  cmp -s "$outside/saves/SampleSave.qms" "$scratch/kept.qms" || fail "the save outside was written over"

  run
  runs=$((runs + 1))
  [ "$(run_count)" = "SampleUser: run $runs" ] || fail "the next run did not count on from the save: $(run_count)"
  echo "$error: the save neither read nor written, the reason said; the next run counted $runs"
done
fail_context=
echo "ok"
