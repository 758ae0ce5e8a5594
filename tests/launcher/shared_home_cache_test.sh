#!/usr/bin/env bash
# Two real players on one HOME and one game's cache, started together, their files served by
# the test's own server (cache_server.py), which makes their downloads overlap: it sends each
# answer up to a point (a third of the body for one request, two thirds for the next, or the
# half) and the rest only once the other player has had its part, or has asked for nothing.
# The game's script logs the length and the MD5 of what cache.getFileContentAsString reads
# with status 1, each time that differs from its read before, and each round starts on a
# fresh HOME. A round fails when a game is served as complete (status 1) anything but one
# version of the server's file, whole, or when an entry file is left that is not one version
# whole under its header. CASE is one of:
# - same-file: both games add the same 3,000,000-byte file (their packs are two copies of one
#   game, from the same server). At least one of them reads it whole, and an entry file is
#   left: the file whole.
# - pack: both players start on one pack URL at once. Both load it (no "CRC Check failed", no
#   "Cannot load Application"), run the game's scripts, and the pack's entry file is the pack.
# - empty: one game's cache.empty() while the other's download of the file is held at its
#   half. The downloading game is served the whole file or nothing.
# - replace: one game downloads the file, then reads it again each frame; the other adds it
#   again once the server's file has changed (same length, other bytes), its download held at
#   its half while the first reads on. The reader is served one whole version at every read.
# Usage: shared_home_cache_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample CASE
set -euo pipefail
player=$1
maker=$2
sample=$3
case=$4
source "$(dirname "$0")/player_support.sh"
case $case in
same-file | pack | empty | replace) ;;
*) fail "no case named $case here" ;;
esac
make_scratch
export ALSOFT_DRIVERS=null
rounds=3
site=$scratch/site
rules=$scratch/rules
mkdir -p "$site"
: >"$rules"
show_failure() {
  cat "$scratch/server.out" 2>/dev/null || true
  grep -h "CacheTest\|XXX\|!!!" "$home"/QelClient*.log 2>/dev/null || true
}

# version NAME: 3,000,000 bytes of text (base64 of random bytes) in the file NAME; prints
# their MD5.
version() {
  python3 -c "import base64, os, sys; open(sys.argv[1], 'wb').write(base64.b64encode(os.urandom(2250000)))" \
    "$scratch/$1"
  md5sum "$scratch/$1" | cut -d' ' -f1
}
v1=$(version v1)
v2=$(version v2)
cp "$scratch/v1" "$site/big.txt"

start_python_server "$site" "$rules" <"$here/cache_server.py"
url=http://127.0.0.1:$port

# make_game PACK ROLE WAIT STAY ACTION: the sample without its sounds and terrain as PACK of
# the site, whose script, once the file WAIT exists in the game's folder (at once for ""),
# runs ACTION: "add" adds big.txt ("CacheTest ROLE: asked") and logs each status 1 it sees
# with what it then reads ("CacheTest ROLE: status 1 read LENGTH MD5") or the failure it
# ends in ("CacheTest ROLE: status S"), and quits once it has read it, or with STAY (1) once
# the file quit.lua exists, looking at its status and reading it every frame meanwhile
# ("CacheTest ROLE: looks N" every fifth frame); "empty" empties the game's cache
# ("CacheTest ROLE: emptied") and quits. Every pack of the site is the same game: its folder
# is the site's origin and the game's name.
make_game() {
  copy_quiet_sample "$scratch/game-$2" "local sRole, sWait, bStay, sAction = \"$2\", \"$3\", $4 == 1, \"$5\"
if nFrame == 3 then log.message ( \"CacheTest \", sRole, \": running\" ) end
if math.max ( nFrame, 3 ) == nFrame and not bGo then
    bGo = sWait == \"\" or pcall ( dofile, sWait )
    if bGo and sAction == \"empty\" then
        cache.empty ( )
        log.message ( \"CacheTest \", sRole, \": emptied\" )
        application.quit ( )
    elseif bGo then
        cache.addFile ( \"big.txt\", \"$url/big.txt\" )
        log.message ( \"CacheTest \", sRole, \": asked\" )
        nLooks = 0
    end
elseif bGo and sAction == \"add\" then
    local nStatus = cache.getFileStatus ( \"big.txt\" )
    local sSeen = nil
    nLooks = nLooks + 1
    if math.mod ( nLooks, 5 ) == 0 then log.message ( \"CacheTest \", sRole, \": looks \", nLooks ) end
    if nStatus == 1 then
        local sText = cache.getFileContentAsString ( \"big.txt\" )
        sSeen = string.format ( \"status 1 read %d %s\", string.getLength ( sText ), string.md5 ( sText ) )
    elseif math.min ( nStatus, 0 ) ~= 0 then
        sSeen = \"status \" .. nStatus
    end
    if sSeen and sSeen ~= sLast then
        log.message ( \"CacheTest \", sRole, \": \", sSeen )
        sLast = sSeen
    end
    if sSeen and not bStay or bStay and pcall ( dofile, \"quit.lua\" ) then application.quit ( ) end
end"
  make_sample_pack "$scratch/game-$2" "$site/$1"
}

# start_players PACK_A PACK_B [ARGUMENTS...]: two players on the fresh HOME home, on the packs
# PACK_A and PACK_B of the site (pid_a and pid_b), given ARGUMENTS; folder is the game's folder
# there. Marks where the round's lines of the server begin.
kill_at_exit pid_a KILL
kill_at_exit pid_b KILL
start_players() {
  home=$scratch/home-$round
  mkdir -p "$home"
  round_start=$(($(wc -l <"$scratch/server.out") + 1))
  (cd "$scratch/work" && HOME=$home exec "$player" --headless --size 160x120 "${@:3}" "$url/$1" >/dev/null 2>&1) &
  pid_a=$!
  (cd "$scratch/work" && HOME=$home exec "$player" --headless --size 160x120 "${@:3}" "$url/$2" >/dev/null 2>&1) &
  pid_b=$!
  folder=$(game_folder "$url/$1" QelSample "$home")
}
# end_players: waits for both players to end by themselves, with status 0.
end_players() {
  local pid
  for pid in "$pid_a" "$pid_b"; do
    wait_for_end "$pid" "its game quit (round $round)"
    [ "$status" -eq 0 ] || fail "round $round: a player ended with status $status"
  done
  pid_a=
  pid_b=
}
# logs_show PATTERN COUNT: true once COUNT lines of the round's logs together match PATTERN.
logs_show() { [ "$(cat "$home"/QelClient*.log 2>/dev/null | grep -c -- "$1")" -ge "$2" ]; }
# wait_for_game ROLE PATTERN: waits until the game ROLE has logged PATTERN.
wait_for_game() {
  wait_until logs_show "CacheTest $1: $2" 1 || fail "round $round: the game $1 did not log '$2' ($wait_failure)"
}
# looks_of ROLE: how many times the game ROLE has looked at the file so far (its last count).
looks_of() {
  cat "$home"/QelClient*.log | sed -n "s/.*CacheTest $1: looks \\([0-9]*\\)\$/\\1/p" | tail -n 1
}
# halves NAME: how many answers for NAME the server has held at their point in this round.
halves() { tail -n +"$round_start" "$scratch/server.out" | grep -c -x "half $1" || true; }
# has_half NAME: true once the server holds an answer for NAME in this round.
has_half() { [ "$(halves "$1")" -ge 1 ]; }
# wait_for_half NAME: waits until the server holds an answer for NAME in this round.
wait_for_half() {
  wait_until -p "$server" has_half "$1" || fail "round $round: the server did not send part of $1 ($wait_failure)"
}
# both_parts NAME ASKED: true once the server has sent both players their part of NAME, or one
# player its part while the other has asked (ASKED: a pattern both logs show then) and not had
# it: a player may ask only once the other's download is over.
both_parts() { [ "$(halves "$1")" -ge 2 ] || { has_half "$1" && logs_show "$2" 2; }; }
# wait_for_both_parts NAME ASKED: waits until both_parts holds.
wait_for_both_parts() {
  wait_until -p "$server" both_parts "$1" "$2" || fail "round $round: no player had its part of $1 ($wait_failure)"
}

# Counts over the rounds: reads served as complete that were one version whole or not, and
# entry files left whole or not.
whole_reads=0
wrong_reads=0
wrong_entries=0
# Rounds in which neither game was served the file whole, and rounds that left no entry file.
unserved=0
unkept=0
# check_round: every status 1 read of the round's games is one version whole, and every entry
# file left in the game's Cache is; what was wrong is printed.
check_round() {
  local role line length md5 round_whole=0 round_wrong=0
  while read -r role line; do
    read -r length md5 <<<"${line#status 1 read }"
    if [ "$length" = 3000000 ] && { [ "$md5" = "$v1" ] || [ "$md5" = "$v2" ]; }; then
      round_whole=$((round_whole + 1))
    else
      round_wrong=$((round_wrong + 1))
      echo "round $round: the game $role was served as complete $length bytes, MD5 $md5, no version of the file"
    fi
  done < <(cat "$home"/QelClient*.log | sed -n 's/.*CacheTest \([a-z]*\): \(status 1 read .*\)/\1 \2/p')
  whole_reads=$((whole_reads + round_whole))
  wrong_reads=$((wrong_reads + round_wrong))
  local entry stored bytes sum path entries=0
  while read -r entry stored bytes sum path; do
    entries=$((entries + 1))
    if [ "$stored" != 3000000 ] || [ "$bytes" != 3000000 ] || { [ "$sum" != "$v1" ] && [ "$sum" != "$v2" ]; }; then
      wrong_entries=$((wrong_entries + 1))
      echo "round $round: the entry file of '$entry' holds $bytes bytes (MD5 $sum) under a header saying $stored"
    fi
  done < <(cache_entries "$folder/Cache")
  echo "round $round: $round_whole reads of one version whole, $round_wrong of other bytes served as complete," \
    "$entries entry files"
  [ "$round_whole" -ge 1 ] || unserved=$((unserved + 1))
  [ "$entries" -ge 1 ] || unkept=$((unkept + 1))
}

case $case in
same-file)
  make_game a.qmk a "" 0 add
  make_game b.qmk b "" 0 add
  for round in $(seq "$rounds"); do
    printf 'big.txt hold %s\nbig.txt staggered\n' "$scratch/gate-$round" >"$rules"
    start_players a.qmk b.qmk
    wait_for_both_parts big.txt "CacheTest [ab]: asked"
    : >"$scratch/gate-$round"
    end_players
    check_round
  done
  ;;
pack)
  make_sample_pack "$sample" "$site/QelMain.qmk"
  pack_md5=$(md5sum "$site/QelMain.qmk" | cut -d' ' -f1)
  pack_bytes=$(stat -c %s "$site/QelMain.qmk")
  loaded=0
  failed=0
  for round in $(seq "$rounds"); do
    printf 'QelMain.qmk hold %s\nQelMain.qmk staggered\n' "$scratch/gate-$round" >"$rules"
    start_players QelMain.qmk QelMain.qmk --frames 20
    # Each player names the pack's server before it asks for the pack.
    wait_for_both_parts QelMain.qmk "change Source Page to $url/"
    : >"$scratch/gate-$round"
    for pid in "$pid_a" "$pid_b"; do
      wait_for_end "$pid" "its 20 frames (round $round)"
    done
    pid_a=
    pid_b=
    for log in "$home"/QelClient*.log; do
      crc=$(log_lines "CRC Check failed")
      unloaded=$(log_lines "Cannot load Application")
      if [ "$crc" -eq 0 ] && [ "$unloaded" -eq 0 ] && log_shows "SampleUser.onInit: scripts are running"; then
        loaded=$((loaded + 1))
      else
        failed=$((failed + 1))
        echo "round $round: $(basename "$log"): $crc lines \"Open file CRC Check failed\"," \
          "$unloaded \"Cannot load Application\", $(log_lines "SampleUser.onInit: scripts are running") of the scripts running"
      fi
    done
    log=
    entries=0
    while read -r entry stored bytes sum path; do
      entries=$((entries + 1))
      if [ "$stored" != "$pack_bytes" ] || [ "$bytes" != "$pack_bytes" ] || [ "$sum" != "$pack_md5" ]; then
        wrong_entries=$((wrong_entries + 1))
        echo "round $round: the pack's entry file holds $bytes bytes (MD5 $sum) under a header saying $stored," \
          "for a pack of $pack_bytes bytes"
      fi
    done < <(cache_entries "$home/Cache")
    [ "$entries" -ge 1 ] || unkept=$((unkept + 1))
  done
  echo "$loaded of $((2 * rounds)) players loaded the pack and ran its scripts, $failed did not;" \
    "$wrong_entries of $rounds rounds left a mixed entry file"
  [ "$failed" -eq 0 ] && [ "$wrong_entries" -eq 0 ] ||
    fail "two players started together on one pack URL: $failed of $((2 * rounds)) did not load it whole," \
      "$wrong_entries of $rounds rounds left its entry file mixed"
  [ "$unkept" -eq 0 ] || fail "$unkept of $rounds rounds left no entry file of the pack"
  echo "ok"
  exit 0
  ;;
empty)
  make_game reader.qmk reader "" 0 add
  make_game emptier.qmk emptier empty.lua 0 empty
  for round in $(seq "$rounds"); do
    echo "big.txt hold $scratch/gate-$round" >"$rules"
    start_players reader.qmk emptier.qmk
    wait_for_game emptier running
    wait_for_half big.txt
    : >"$folder/empty.lua"
    wait_for_game emptier emptied
    : >"$scratch/gate-$round"
    end_players
    check_round
  done
  ;;
replace)
  make_game reader.qmk reader "" 1 add
  make_game replacer.qmk replacer replace.lua 0 add
  for round in $(seq "$rounds"); do
    : >"$rules"
    cp "$scratch/v1" "$site/big.txt"
    start_players reader.qmk replacer.qmk
    wait_for_game replacer running
    wait_for_game reader "status 1 read "
    # The server's file changes, and the other game's download of it stops at its half while
    # the reader reads on.
    echo "big.txt hold $scratch/gate-$round" >"$rules"
    cp "$scratch/v2" "$site/big.txt.new"
    mv "$site/big.txt.new" "$site/big.txt"
    : >"$folder/replace.lua"
    wait_for_half big.txt
    before=$(looks_of reader)
    wait_for_game reader "looks $((${before:-0} + 10))\$"
    : >"$scratch/gate-$round"
    wait_for_game replacer "status"
    before=$(looks_of reader)
    wait_for_game reader "looks $((${before:-0} + 10))\$"
    : >"$folder/quit.lua"
    end_players
    check_round
  done
  ;;
esac
echo "$whole_reads reads of one version whole, $wrong_reads of other bytes served as complete," \
  "$wrong_entries entry files not one version whole, in $rounds rounds"
[ "$wrong_reads" -eq 0 ] && [ "$wrong_entries" -eq 0 ] ||
  fail "two players on one HOME ($case): $wrong_reads reads served as complete were no version of the file" \
    "whole, $wrong_entries entry files were left mixed, in $rounds rounds"
if [ "$case" = same-file ]; then
  [ "$unserved" -eq 0 ] || fail "in $unserved of $rounds rounds neither game was served the file whole"
  [ "$unkept" -eq 0 ] || fail "$unkept of $rounds rounds left no entry file"
fi
echo "ok"
