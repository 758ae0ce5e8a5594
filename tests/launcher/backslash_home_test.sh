#!/usr/bin/env bash
# A '\' is a character of a folder's name on Linux, on the real player: with a HOME named
# "h\o\..\x" and the sample's pack in a folder named "p\k\..\s", the sample counts its runs in
# its save across two runs, its scripts are answered the game's folder and the pack's folder
# as they are named (system.getHomeDirectory, application.getPackDirectory) and list the
# game's folder by that name, and no folder is made beside HOME for a part of its name.
# Usage: backslash_home_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
export ALSOFT_DRIVERS=null
mkdir "$scratch/h\\o\\..\\x" "$scratch/p\\k\\..\\s"
home=$(cd "$scratch/h\\o\\..\\x" && pwd -P)
packs=$(cd "$scratch/p\\k\\..\\s" && pwd -P)
log=$home/QelClient.log
pack=$packs/QelMain.qmk

copy_sample_running "$scratch/sample" 'if nFrame == 2 then
    log.message ( "SampleUser: home ", system.getHomeDirectory ( ) )
    log.message ( "SampleUser: pack ", application.getPackDirectory ( ) )
    log.message ( "SampleUser: home listed ", tostring ( system.findDirectories ( table.newInstance ( ), system.getHomeDirectory ( ) ) ) )
end'
make_sample_pack "$scratch/sample"
folder=$(game_folder "$pack" QelSample "$home")

for run in 1 2; do
  status=0
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 10 "$pack" >"$scratch/work/run$run.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || {
    cat "$scratch/work/run$run.out"
    fail "exit status $status of run $run"
  }
  fail_context="run $run"
  expect_in_order "Application Pack Path : $packs/ (from file://$pack)" \
    "Application Data Folder : $folder/" "SampleUser: run $run" "SampleUser: home $folder" \
    "SampleUser: pack $packs" "SampleUser: home listed true"
done
fail_context=
[ -s "$folder/Saves/SampleSave.qms" ] || fail "no save in the game's folder"
# Nothing beside HOME or the pack: only the folders the test made.
made=$(cd "$scratch" && LC_ALL=C ls -A | tr '\n' ' ')
[ "$made" = "h\\o\\..\\x home p\\k\\..\\s runtime sample work " ] || fail "folders beside HOME: $made"
echo "PASS: the sample counts runs 1 and 2 below a HOME named h\\o\\..\\x, answered as it is named"
