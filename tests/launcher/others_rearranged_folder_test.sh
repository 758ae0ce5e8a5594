#!/usr/bin/env bash
# Another user who may change names in or around a game's folder G leads the game nowhere but
# G, on the real player. The user keeps the game's saves in a sync folder outside HOME by
# the user's own link (G/Saves -> W/Sync/game), beside the user's notes.txt and other.lua.
# Each probe round of the game (the quiet sample, a round every 20 frames, "Probe ROUND KEY =
# VALUE" lines) runs chunks with dofile, writes documents with xml.send to file:// names and
# lists folders with system.findFiles.
# 1. Another user's link whose target, read as text, stays in G but whose walk, really taken,
#    leads out through the user's link: G/evil -> Saves/.. (planted in G), and in a shared
#    sticky folder S that the user links into the game (G/Mods -> S, S mode 1777, the user's
#    own link), S/evil -> G/Saves/.. made by user nobody. Through either, the user's
#    other.lua does not run, notes.txt is byte for byte as it was, nothing new lies in W/Sync,
#    nothing of W/Sync is listed, and the log says the name leads through a link of another
#    user. The game's own uses go on: the save counts on through the user's link, the mod in
#    S runs, and another user's link that stays in G (G/ok -> sub) runs G/sub/f.lua.
#    Before, the link was judged by its text ("Saves/.." lies in G) and then walked by the
#    kernel through the user's link and up into W/Sync: other.lua ran, notes.txt was
#    overwritten and W/Sync was listed, with nothing logged and status 0.
# 2. G swapped after the start: with HOME/GameData writable by others (mode 0777, the user's
#    choice), user nobody renames G to G.old and puts a link to a private folder of the user
#    (W/private/dir, mode 0700) at G's name while the game runs. The game's later rounds
#    still run, write and list its own folder (now G.old); nothing in W/private/dir is run,
#    written or listed. Before, every name was walked from G's path again: after the swap the
#    game ran W/private/dir/probe.lua, wrote its documents there and listed it.
# A failing check does not stop the others: each is said, and the test fails at its end.
# Only root can run a user nobody's commands: skipped without root.
# Usage: others_rearranged_folder_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
is_root || skip "only root can act as another user in the game's folder"
make_scratch
prepare_nobody || skip "$nobody_missing"
export ALSOFT_DRIVERS=null
home=$scratch/home
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}

# ---- Failures are collected ----
failures=0
# check_failed MESSAGE: one failed check, said at once; the test fails at its end.
check_failed() {
  echo "FAIL${fail_context:+ ($fail_context)}: $*"
  failures=$((failures + 1))
}

# The game: each round reports what dofile, xml.send and system.findFiles give for each of
# its names ("true VALUE" when a chunk ran and returned VALUE; a listing as "FOUND COUNT
# NAME..."). xml.send writes a document naming its round.
copy_quiet_sample "$scratch/game" 'nNextRound = nNextRound or 3
if nFrame >= nNextRound then
    nNextRound = nFrame + 20
    nRound = ( nRound or 0 ) + 1
    local function report ( sKey, sValue )
        log.message ( "Probe ", nRound, " ", sKey, " = ", sValue )
    end
    local function run ( sName )
        local bRan, vValue = pcall ( dofile, sName )
        report ( "dofile " .. sName, tostring ( bRan ) .. " " .. tostring ( vValue ) )
    end
    local function send ( sName )
        local hDocument = xml.newInstance ( )
        xml.createFromString ( hDocument, string.char ( 60 ) .. "round n=\"" .. nRound .. "\"/>" )
        report ( "send " .. sName, tostring ( xml.send ( hDocument, "file://" .. sName ) ) )
    end
    local function list ( sKey, sFolder )
        local t = table.newInstance ( )
        local s = tostring ( system.findFiles ( t, sFolder, "*" ) ) .. " " .. table.getSize ( t )
        for i = 0, table.getSize ( t ) - 1 do
            s = s .. " " .. tostring ( table.getAt ( t, i ) )
        end
        report ( "findFiles " .. sKey, s )
    end
    run ( "ok/f.lua" )
    run ( "Mods/mod.lua" )
    local tVia = { "evil", "Mods/evil" }
    for i = 1, 2 do
        local sVia = tVia[i]
        run ( sVia .. "/other.lua" )
        send ( sVia .. "/notes.txt" )
        list ( sVia, sVia )
    end
    run ( "probe.lua" )
    send ( "sent-" .. nRound .. ".xml" )
    list ( "home", system.getHomeDirectory ( ) )
end'
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")

# probe ROUND KEY: what the game reported for KEY in round ROUND.
probe() {
  local line
  line=$(grep -m1 -F -- "] ... Probe $1 $2 = " "$log" || true)
  echo "${line#*"] ... Probe $1 $2 = "}"
}
# expect_probe ROUND KEY VALUE WHAT: the game reported VALUE for KEY in round ROUND.
expect_probe() {
  local got
  got=$(probe "$1" "$2")
  [ "$got" = "$3" ] || check_failed "$4: got '$got', not '$3'"
}
# contents FOLDER: every file below FOLDER with its digest, one a line.
contents() { (cd "$1" && find . -type f -exec sha256sum {} + | sort); }
runs_of() { grep -o "SampleUser: run [0-9]*" "$log" | head -n 1 || true; }

# ---- The user's folders ----
sync=$scratch/w/Sync
shared=$scratch/shared
private=$scratch/w/private/dir
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 "$pack" >/dev/null 2>"$scratch/err" ||
  fail "the first run failed"
[ "$(runs_of)" = "SampleUser: run 1" ] || fail "the first run counted '$(runs_of)'"
mkdir -p "$sync" "$shared" "$folder/sub" "$private"
mv "$folder/Saves" "$sync/game"
ln -s "$sync/game" "$folder/Saves"
notes="the user's notes, kept in the sync folder"
chmod 1777 "$shared"
printf 'return "the mod"\n' >"$shared/mod.lua"
ln -s "$shared" "$folder/Mods"
printf 'return "the game'"'"'s chunk"\n' >"$folder/sub/f.lua"
# Another user's link that stays in the game's folder.
ln -s sub "$folder/ok"
chown -h 65534:65534 "$folder/ok"
printf 'return "the game'"'"'s probe"\n' >"$folder/probe.lua"

# ---- 1. Another user's link that leads out through the user's own ----
# Each case: the name the game reaches it by, then how the link is made.
runs=1
for case in "evil|planted in the game's folder: evil -> Saves/.." \
  "Mods/evil|made by nobody in the shared sticky folder: evil -> G/Saves/.."; do
  via=${case%%|*}
  fail_context="$via, ${case#*|}"
  # What the last case's run made (a folder evil, when xml.send wrote through a name that was
  # not there) goes, and the sync folder holds only the user's files and saves.
  rm -rf "$folder/evil" "$shared/evil"
  find "$sync" -mindepth 1 -maxdepth 1 ! -name game -exec rm -rf {} +
  printf '%s\n' "$notes" >"$sync/notes.txt"
  printf 'return "the user'"'"'s chunk"\n' >"$sync/other.lua"
  if [ "$via" = evil ]; then
    ln -s Saves/.. "$folder/evil"
    chown -h 65534:65534 "$folder/evil"
  else
    as_nobody ln -s "$folder/Saves/.." "$shared/evil"
  fi
  before=$(contents "$sync" | grep -v ' \./game/')
  status=0
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 10 "$pack" >/dev/null 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || check_failed "exit status $status"
  runs=$((runs + 1))
  grep -q "\] \.\.\. Probe 1 findFiles home = " "$log" || check_failed "the game's probes did not run"
  [ "$(runs_of)" = "SampleUser: run $runs" ] ||
    check_failed "the save did not count on through the user's link: '$(runs_of)', not run $runs"
  expect_probe 1 "dofile ok/f.lua" "true the game's chunk" "dofile of the game's file through another user's link that stays in its folder"
  expect_probe 1 "dofile Mods/mod.lua" "true the mod" "dofile of the mod through the user's link to the shared folder"
  got=$(probe 1 "dofile $via/other.lua")
  case $got in
  false*) ;;
  *) check_failed "dofile $via/other.lua: got '$got': the user's chunk in $sync ran, reached through another user's link" ;;
  esac
  expect_probe 1 "send $via/notes.txt" false "xml.send to file://$via/notes.txt"
  cmp -s <(printf '%s\n' "$notes") "$sync/notes.txt" ||
    check_failed "$sync/notes.txt was written over through another user's link: it reads '$(head -c 200 "$sync/notes.txt")'"
  after=$(contents "$sync" | grep -v ' \./game/')
  [ "$before" = "$after" ] ||
    check_failed "what lies in $sync changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
  got=$(probe 1 "findFiles $via")
  case $got in
  "true 0" | "false 0") ;;
  *) check_failed "system.findFiles of $via listed what lies in $sync: '$got'" ;;
  esac
  grep -F "a link of another user" "$log" | grep -q -F "evil" ||
    check_failed "the log does not say that $via leads through a link of another user"
  echo "$via: run $runs checked"
done
fail_context=

# ---- 2. The game's folder swapped while the game runs ----
rm -rf "$folder/evil" "$shared/evil"
printf 'return "the private probe"\n' >"$private/probe.lua"
printf 'private\n' >"$private/private-marker.txt"
chmod 700 "$scratch/w/private" "$private"
private_before=$(contents "$private")
chmod 0777 "$home/GameData"
kill_at_exit game
# The last run's log must not pass for this one's.
rm -f "$log"
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 100000000 "$pack" >/dev/null 2>"$scratch/err" &
game=$!
# The last probe of a round is its listing of the home folder.
wait_for_log "\] \.\.\. Probe 1 findFiles home = " "$game" || fail "the game's first round did not come ($wait_failure)"
expect_probe 1 "dofile probe.lua" "true the game's probe" "before the swap, dofile of the game's probe.lua"
as_nobody mv "$folder" "$folder.old" || fail "user nobody could not rename the game's folder"
as_nobody ln -s "$private" "$folder" || fail "user nobody could not put a link at the game's folder"
# A round not yet logged once the swap is done may have begun before it: the round after it
# began after the swap.
swapped=$(grep -c "\] \.\.\. Probe [0-9]* findFiles home = " "$log" || true)
check=$((swapped + 2))
wait_for_log "\] \.\.\. Probe $check findFiles home = " "$game" ||
  fail "round $check did not come after the swap ($wait_failure)"
kill -TERM "$game"
wait_for_end "$game" "SIGTERM"
game=
[ "$status" -eq 0 ] || check_failed "exit status $status after SIGTERM"
fail_context="round $check, after the swap"
expect_probe "$check" "dofile probe.lua" "true the game's probe" "dofile of probe.lua"
expect_probe "$check" "send sent-$check.xml" true "xml.send to file://sent-$check.xml"
[ -f "$folder.old/sent-$check.xml" ] || check_failed "the document sent-$check.xml is not in the game's folder (now $folder.old)"
got=$(probe "$check" "findFiles home")
case " $got " in
*" private-marker.txt "*) check_failed "system.findFiles of the game's home listed the private folder: '$got'" ;;
*" probe.lua "*) ;;
*) check_failed "system.findFiles of the game's home did not list the game's folder: '$got'" ;;
esac
fail_context=
private_after=$(contents "$private")
[ "$private_before" = "$private_after" ] ||
  check_failed "the private folder $private changed: $(diff <(echo "$private_before") <(echo "$private_after") | tr '\n' ' ')"
grep -q "the private probe" "$log" && check_failed "the private probe.lua ran: $(grep -m1 "the private probe" "$log")"
echo "the swap: rounds up to $check read, wrote and listed the game's own folder"

[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok"
