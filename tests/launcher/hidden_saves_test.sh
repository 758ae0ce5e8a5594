#!/usr/bin/env bash
# A save that another user keeps from being read is not taken for a missing one, on the real
# player. The user has made the game's folder G writable by others (mode 0777, the user's
# choice), and another user (nobody) rearranges the names there. The game loads its save
# (the sample's run count) when it starts and saves it then and again later.
# 1. nobody moves G/Saves aside and puts its link to a folder of its own outside G at G/Saves
#    before the start, and moves the user's folder back once the game has read: the read was
#    refused, so the run saves nothing, says why on standard error and in the log, and the
#    user's save keeps its count.
# 2. The same with nobody's own empty folder at G/Saves: the save missing from another user's
#    folder is not taken for missing either, and nothing is written into that folder.
# 3. No timing: nobody exchanges G/Saves and a link of its own (RENAME_EXCHANGE,
#    exchange_names.c) again and again while the game runs, over 24 runs, a link out of G and
#    one to nobody's own empty folder in G in turn: the save never holds less than before a
#    run, and nothing is written into nobody's folders. The counts of the runs that counted
#    on, that kept the count, and that lowered it are printed.
# Before, a refused read or one that found nothing in another user's folder was taken for a
# missing save: the game started from nothing, and its later save, once the user's folder was
# back at its name, replaced the user's save with a first run's count (status 0, nothing on
# standard error in the folder form); with the exchanges, about one run in six lowered the
# save (10 of 60), to 1 or, through a save the game had written into nobody's folder and
# read back in a later run, by one or two.
# Only root can run a user nobody's commands: skipped without root.
# Usage: hidden_saves_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample path/to/exchange_names
set -euo pipefail
player=$1
maker=$2
sample=$3
exchange_names=$4
source "$(dirname "$0")/player_support.sh"
is_root || skip "only root can act as another user in the game's folder"
make_scratch
prepare_nobody || skip "$nobody_missing"
export ALSOFT_DRIVERS=null
home=$scratch/home
show_failure() {
  cat "$scratch/err" "$scratch/exchanges" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}
# Runs under the exchanges: enough that the player of before lowered the save in nearly every
# test (about one run in six did: none of 24 about once in a hundred tests), few enough for
# the sanitizer build (about a second a run).
runs=24

# The game: the sample loads its save, counts a run and saves it as it starts; from frame 10
# on, once the file go.lua lies in its folder, it saves again and quits.
copy_quiet_sample "$scratch/game" 'if nFrame >= 10 and not bSavedAgain and pcall ( dofile, "go.lua" ) then
    bSavedAgain = true
    user.saveEnvironment ( this.getUser ( ) )
    log.message ( "Saves: saved again" )
    application.quit ( )
end'
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
save=$folder/Saves/SampleSave.qms

# save_count FILE: the run count the save FILE holds (format 2: the format byte, the body's
# size, the zlib stream of the body: the count of variables, then each one's name and value).
save_count() {
  python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[0] == 2, 'not a save of format 2'
body = zlib.decompress(data[5:])
count, at = struct.unpack_from('<I', body, 0)[0], 4
for _ in range(count):
    length = struct.unpack_from('<I', body, at)[0]
    name = body[at + 4:at + 4 + length - 1]
    at += 4 + length
    kind = body[at]
    at += 1
    if kind == 1:
        value = struct.unpack_from('<f', body, at)[0]
        at += 4
        if name == b'runs':
            print(int(value))
            sys.exit(0)
    elif kind == 2:
        at += 4 + struct.unpack_from('<I', body, at)[0]
    elif kind == 3:
        at += 1
sys.exit('no runs in the save')
EOF
}
# run: the player until the game quits (status 0), its standard error in $scratch/err.
run() {
  local status=0
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 100000000 "$pack" >/dev/null \
    2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

# ---- The user's save: three runs ----
mkdir -p "$folder"
touch "$folder/go.lua"
for n in 1 2 3; do run; done
[ "$(save_count "$save")" = 3 ] || fail "the save holds $(save_count "$save") after three runs"
chmod 0777 "$folder"
# nobody's folders outside G, where its link leads.
as_nobody mkdir "$nobody_home/away"

# ---- 1 and 2: nobody's link, then its own empty folder, at G/Saves during the read ----
kill_at_exit game
for form in link folder; do
  fail_context=$form
  rm -f "$folder/go.lua" "$log"
  as_nobody mv "$folder/Saves" "$folder/Saves.aside"
  if [ "$form" = link ]; then
    as_nobody ln -s "$nobody_home/away" "$folder/Saves"
  else
    as_nobody mkdir "$folder/Saves"
  fi
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 100000000 "$pack" >/dev/null \
    2>"$scratch/err" &
  game=$!
  # The game has read its save, and saved, once it logs its run.
  wait_for_log "SampleUser: run" "$game" || fail "the game did not start ($wait_failure)"
  if [ "$form" = link ]; then
    as_nobody rm "$folder/Saves"
  else
    as_nobody mv "$folder/Saves" "$folder/Saves.nobody"
  fi
  as_nobody mv "$folder/Saves.aside" "$folder/Saves"
  touch "$folder/go.lua"
  wait_for_end "$game" "its last save"
  game=
  [ "$status" -eq 0 ] || fail "exit status $status"
  grep -q "Saves: saved again" "$log" || fail "the game did not save again"
  count=$(save_count "$save")
  [ "$count" = 3 ] || fail "the user's save holds the count $count, not 3: $(grep -o "SampleUser: run [0-9]*" "$log")"
  grep -qF "Cannot read the saved environment '$save' (" "$scratch/err" ||
    fail "standard error does not say why nothing was saved: $(cat "$scratch/err")"
  grep -qF "] !!! Cannot read local player environment $save (" "$log" || fail "the log does not say why"
  if [ "$form" = folder ]; then
    [ -z "$(ls -A "$folder/Saves.nobody")" ] || fail "the run wrote into nobody's folder: $(ls -A "$folder/Saves.nobody")"
    rm -rf "$folder/Saves.nobody"
  fi
  echo "$form: the save keeps its count 3; the run said: $(grep -m1 -F "Cannot read the saved environment" "$scratch/err")"
done
fail_context=

# ---- 3. nobody exchanges G/Saves and its link while the game runs ----
# Its links: one out of G (a walk through it is refused), one to its own empty folder in G
# (followed: it stays in G); the runs take them in turn.
as_nobody mkdir "$folder/away"
as_nobody ln -s "$nobody_home/away" "$folder/out"
as_nobody ln -s away "$folder/in"
cp "$exchange_names" "$scratch/exchange_names"
chmod 755 "$scratch/exchange_names"
stop=$nobody_home/stop
at_exit "touch '$stop'; wait"
counted=0 kept=0 lowered=0
before=$(save_count "$save")
for ((n = 1; n <= runs; n++)); do
  link=$([ $((n % 2)) -eq 1 ] && echo out || echo in)
  rm -f "$stop" "$nobody_home/exchanging"
  as_nobody "$scratch/exchange_names" "$folder" Saves "$link" "$wait_seconds" "$nobody_home/exchanging" "$stop" \
    >"$scratch/exchanges" 2>&1 &
  exchanger=$!
  wait_until -p "$exchanger" test -e "$nobody_home/exchanging" || fail "the exchanges did not begin ($wait_failure)"
  run
  touch "$stop"
  exchange_status=0
  wait "$exchanger" || exchange_status=$?
  [ "$exchange_status" -eq 0 ] || fail "the exchanges failed (exit status $exchange_status): $(cat "$scratch/exchanges")"
  # An even count of exchanges: the names are as they were.
  [ -d "$folder/Saves" ] && [ ! -L "$folder/Saves" ] || fail "G/Saves is not the user's folder after the exchanges"
  after=$(save_count "$save")
  if [ "$after" -lt "$before" ]; then
    lowered=$((lowered + 1))
    echo "run $n (the link $link) lowered the save from $before to $after"
  elif [ "$after" -gt "$before" ]; then
    counted=$((counted + 1))
  else
    kept=$((kept + 1))
  fi
  before=$after
done
echo "under the exchanges, of $runs runs: $counted counted on, $kept kept the count, $lowered lowered it (the save holds $before)"
[ "$lowered" -eq 0 ] || fail "$lowered of $runs runs lowered the save"
written=$(find "$folder/away" "$nobody_home/away" -mindepth 1 | tr '\n' ' ')
[ -z "$written" ] || fail "the runs wrote into nobody's folders: $written"
echo "ok"
