#!/usr/bin/env bash
# A game's folder as its user arranged it, on the real player. The sample, whose save counts
# its runs, with a few lines more: in its third frame it runs Mods/mod.lua with dofile and
# lists Mods with system.findFiles. The user keeps the game's saves and its mods in folders
# outside HOME, by links in the game's folder ("Saves" and "Mods"): the runs count on through
# them, the mod runs and is listed. The same links given to another user lead nowhere: the
# game starts again from run 1, neither runs nor lists the mod, and the saves outside are left
# whole; the log and standard error say why. A link at the game's folder itself is followed as
# the user's, and refused as another user's: that game reaches no file.
# Another user's link can only be made by root: without root those runs are skipped.
# Usage: linked_folders_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
export ALSOFT_DRIVERS=null
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}

copy_sample_running "$scratch/sample" 'if nFrame == 3 then
local ok, message = pcall ( dofile, "Mods/mod.lua" )
log.message ( "SampleUser: dofile ", tostring ( ok ), " ", tostring ( message ) )
local t = table.newInstance ( )
system.findFiles ( t, system.getHomeDirectory ( ) .. "/Mods", "*" )
log.message ( "SampleUser: listed ", table.getSize ( t ) )
end'
make_sample_pack "$scratch/sample"
folder=$(game_folder "$pack")
sync=$scratch/sync

# run EXPECTED_RUN: the player on the pack for 20 frames; its save must count EXPECTED_RUN.
run() {
  local status=0
  HOME=$scratch/home "$player" --headless --frames 20 "$pack" >/dev/null 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  grep -q "SampleUser: run $1\$" "$log" || fail "the save did not count run $1: $(grep -o 'SampleUser: run [0-9]*' "$log")"
}
# expect_mod YES|NO: whether the mod ran and was listed.
expect_mod() {
  if [ "$1" = YES ]; then
    grep -q "SampleUser: mod runs" "$log" || fail "the mod did not run"
    grep -q "SampleUser: dofile true" "$log" || fail "dofile failed"
    grep -q "SampleUser: listed 1\$" "$log" || fail "the mod was not listed"
  else
    grep -q "SampleUser: mod runs" "$log" && fail "the mod ran"
    grep -q "SampleUser: dofile false .*cannot read Mods/mod.lua: No such file or directory" "$log" ||
      fail "dofile did not fail as for a missing file"
    grep -q "SampleUser: listed 0\$" "$log" || fail "the mod was listed"
  fi
}
# others LINK: the link LINK becomes another user's.
others() { chown -h 65534:65534 "$1"; }

# Two runs as the player lays out the folder, then the user moves the saves and the mods out.
run 1
run 2
mkdir -p "$sync/Mods"
printf 'log.message ( "SampleUser: mod runs" )\n' >"$sync/Mods/mod.lua"
mv "$folder/Saves" "$sync/Saves"
ln -s "$sync/Saves" "$folder/Saves"
ln -s "$sync/Mods" "$folder/Mods"
run 3
expect_mod YES
run 4
[ -f "$sync/Saves/SampleSave.qms" ] || fail "the save is not in the linked folder"
grep -q "lies outside the game's folder" "$log" && fail "a refusal of the user's own link"
echo "the user's links: the save counted runs 3 and 4 in $sync/Saves, the mod ran and was listed"

# The user's link at the game's folder itself.
mv "$folder" "$sync/game"
ln -s "$sync/game" "$folder"
run 5
expect_mod YES
echo "a link at the game's folder: run 5"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: only root can make a link another user owns: those runs are left out"
  exit 0
fi

# The same links as another user's.
rm "$folder"
mv "$sync/game" "$folder"
others "$folder/Saves"
others "$folder/Mods"
kept=$(sha256sum <"$sync/Saves/SampleSave.qms")
run 1
expect_mod NO
[ "$(sha256sum <"$sync/Saves/SampleSave.qms")" = "$kept" ] || fail "the save outside changed"
reason="a link of another user: the user's own files are reached through the user's own links only"
grep -qF "Cannot read the saved environment '$folder/Saves/SampleSave.qms' (it leads through '$folder/Saves', $reason)" \
  "$scratch/err" || fail "standard error did not say why the save failed: $(cat "$scratch/err")"
grep -qF "Cannot read local player environment $folder/Saves/SampleSave.qms (it leads through '$folder/Saves', $reason)" \
  "$log" || fail "the log did not say why"
echo "another user's links: run 1 again, the save outside left whole, the reason said"

# Another user's link at the game's folder itself: the game reaches no file.
rm "$folder/Saves" "$folder/Mods"
mv "$folder" "$sync/game"
ln -s "$sync/game" "$folder"
others "$folder"
# What lies in the folder the link names, to compare after the run.
contents() { (cd "$sync/game" && find . -type f -exec sha256sum {} + | sort); }
before=$(contents)
run 1
expect_mod NO
[ "$(contents)" = "$before" ] || fail "the folder of another user's link changed"
grep -qF "Cannot read the saved environment '$folder/Saves/SampleSave.qms' (the game's folder cannot be reached)" \
  "$scratch/err" || fail "standard error did not say why the save failed: $(cat "$scratch/err")"
grep -qF "The game's folder '$folder/' is reached through '$folder', a link of another user: the game reaches no file" \
  "$log" || fail "the log did not say why the game's folder is refused"
echo "another user's link at the game's folder: nothing reached"
echo "ok"
