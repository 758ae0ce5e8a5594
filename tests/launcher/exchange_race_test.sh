#!/usr/bin/env bash
# No race between the judgement of a name and its open, on the real player. The game's folder
# G is writable by another user (user nobody), who exchanges the names of the game's folder
# G/sub and of a link of nobody's own, G/alt -> W/private/dir (a private folder of the user,
# mode 0700), again and again (renameat2 with RENAME_EXCHANGE, exchange_names.c) while the
# game calls loadfile ( "sub/f.lua" ) LOADS times and xml.send to file://sub/wN.xml SENDS
# times. Whatever instant the exchange falls on, the chunk that runs is the game's own
# (G/sub/f.lua, which runs in some of the calls, when sub is the game's folder) or none: the
# private chunk runs 0 times, and nothing, whole or temporary, appears in W/private/dir.
# Before, the name was judged (sub: a folder of G), then opened again by its path, which
# the exchange meanwhile made a link out of G: of 100,000 calls, thousands ran the private
# chunk, and dozens of documents were written into the private folder.
# Only root can run a user nobody's commands: skipped without root.
# Usage: exchange_race_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample path/to/exchange_names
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
# Enough calls that the player of before ran the private chunk a thousand times and more in
# every run, and wrote a few documents into the private folder; few enough for the sanitizer
# build (each document written is flushed to the disk).
loads=20000
sends=2000

# The game, in its third frame: the calls, then their counts in the log, and it quits.
copy_quiet_sample "$scratch/game" "if nFrame == 3 then
    local nOwn, nPrivate, nNone = 0, 0, 0
    for i = 1, $loads do
        local fChunk = loadfile ( \"sub/f.lua\" )
        local sWhose = fChunk and fChunk ( )
        if sWhose == \"own\" then
            nOwn = nOwn + 1
        elseif sWhose == \"private\" then
            nPrivate = nPrivate + 1
        else
            nNone = nNone + 1
        end
    end
    log.message ( \"Race: loadfile own \", nOwn, \" private \", nPrivate, \" none \", nNone )
    local hDocument = xml.newInstance ( )
    xml.createFromString ( hDocument, string.char ( 60 ) .. \"w/>\" )
    local nSent = 0
    for i = 1, $sends do
        if xml.send ( hDocument, \"file://sub/w\" .. i .. \".xml\" ) then
            nSent = nSent + 1
        end
    end
    log.message ( \"Race: sent \", nSent )
    application.quit ( )
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 "$pack" >/dev/null 2>"$scratch/err" ||
  fail "the first run failed"

# The game's folder, writable by nobody; its sub folder; the private folder and nobody's link.
private=$scratch/w/private/dir
mkdir -p "$folder/sub" "$private"
printf 'return "own"\n' >"$folder/sub/f.lua"
printf 'return "private"\n' >"$private/f.lua"
chmod 700 "$scratch/w/private" "$private"
chmod 0777 "$folder"
as_nobody ln -s "$private" "$folder/alt"
contents() { (cd "$1" && find . -type f -exec sha256sum {} + | sort && find . | sort); }
before=$(contents "$private")

# nobody's exchanges, from a copy nobody may run; they begin before the game does.
cp "$exchange_names" "$scratch/exchange_names"
chmod 755 "$scratch/exchange_names"
# They end once the file stop is there (also when the test fails), at the latest after
# wait_seconds.
stop=$nobody_home/stop
at_exit "touch '$stop'; wait"
as_nobody "$scratch/exchange_names" "$folder" sub alt "$wait_seconds" "$nobody_home/exchanging" "$stop" \
  >"$scratch/exchanges" 2>&1 &
exchanger=$!
wait_until -p "$exchanger" test -e "$nobody_home/exchanging" || fail "the exchanges did not begin ($wait_failure)"
start=$(now_ms)
status=0
HOME=$home timeout "$wait_seconds" "$player" --headless --frames 1000000 "$pack" >/dev/null 2>"$scratch/err" ||
  status=$?
took=$(($(now_ms) - start))
touch "$stop"
exchange_status=0
wait "$exchanger" || exchange_status=$?
[ "$exchange_status" -eq 0 ] || fail "the exchanges failed (exit status $exchange_status): $(cat "$scratch/exchanges")"
[ "$status" -eq 0 ] || fail "exit status $status"
echo "the game's calls took $took ms, while nobody made $(cat "$scratch/exchanges")"
counts=$(grep -o "Race: loadfile .*" "$log" || true)
sent=$(grep -o "Race: sent .*" "$log" || true)
[ -n "$counts" ] && [ -n "$sent" ] || fail "the game did not log its counts"
echo "$counts; $sent of $sends"

# A failing check does not stop the others: each is said, and the test fails at its end.
failures=0
check_failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
set -- $counts
own=$4
private_runs=$6
[ "$private_runs" -eq 0 ] ||
  check_failed "the private chunk ran $private_runs times in $loads calls of loadfile ( \"sub/f.lua\" )"
[ "$own" -gt 0 ] || check_failed "the game's own chunk G/sub/f.lua never ran in $loads calls"
after=$(contents "$private")
if [ "$before" != "$after" ]; then
  made=$(diff <(echo "$before") <(echo "$after") | sed -n 's/^> \.\///p' | sort -u || true)
  check_failed "xml.send wrote $(echo "$made" | wc -l) entries into the private folder $private: $(echo "$made" | head -n 4 | tr '\n' ' ')"
fi
written=$(find "$folder/sub" -name 'w*.xml' | wc -l)
[ "$written" -gt 0 ] || check_failed "no document of xml.send reached the game's folder G/sub"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok"
