#!/usr/bin/env bash
# A game's cache.empty() where the user keeps the game's Cache in a folder of the user's own,
# on the real player: the game's Cache is the user's link to W/docs, a folder outside HOME
# that also holds the user's thesis.txt, notes.md and a subfolder with a file. The game (the
# sample, its pack local) downloads a file from python3's http.server, which lands as an
# entry file in W/docs, then empties its cache and quits. Only the cache's own entry file
# goes: thesis.txt, notes.md, the subfolder and its file stay byte for byte, and the link
# stays a link to W/docs.
# Usage: linked_cache_empty_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
export ALSOFT_DRIVERS=null
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  grep "CacheTest\|XXX\|!!!" "$log" 2>/dev/null || true
}

mkdir -p "$scratch/site"
head -c 3000 /dev/urandom | base64 -w0 >"$scratch/site/entry.txt"
start_file_server "$scratch/site"

# The game downloads entry.txt; once it is there it logs so, empties its cache and quits.
copy_quiet_sample "$scratch/game" "if nFrame == 3 then
    cache.addFile ( \"entry.txt\", \"http://127.0.0.1:$port/entry.txt\" )
elseif math.max ( nFrame, 4 ) == nFrame and not bEmptied then
    local nStatus = cache.getFileStatus ( \"entry.txt\" )
    if nStatus == 1 or math.min ( nStatus, 0 ) ~= 0 then
        log.message ( \"CacheTest: status \", nStatus )
        cache.empty ( )
        bEmptied = true
        log.message ( \"CacheTest: emptied\" )
        application.quit ( )
    end
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")

# The user's folder outside HOME, and the game's Cache a link to it.
docs=$scratch/outside/docs
mkdir -p "$docs/figures" "$folder"
head -c 5000 /dev/urandom | base64 >"$docs/thesis.txt"
printf '# Notes\n\n- read chapter 3 again\n' >"$docs/notes.md"
head -c 2000 /dev/urandom >"$docs/figures/plot.png"
ln -s "$docs" "$folder/Cache"
before=$(cd "$docs" && sha256sum thesis.txt notes.md figures/plot.png)

status=0
HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --size 160x120 >/dev/null 2>"$scratch/err" ||
  status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "CacheTest: status 1$" "$log" || fail "the download did not complete: $(grep -o 'CacheTest: status .*' "$log")"
grep -q "CacheTest: emptied" "$log" || fail "the game did not empty its cache"

gone=()
changed=()
for name in thesis.txt notes.md figures/plot.png; do
  if [ ! -e "$docs/$name" ]; then
    gone+=("$name")
  elif ! grep -qx "$(cd "$docs" && sha256sum "$name")" <<<"$before"; then
    changed+=("$name")
  fi
done
[ -d "$docs/figures" ] || gone+=("figures/")
[ ${#gone[@]} -eq 0 ] && [ ${#changed[@]} -eq 0 ] ||
  fail "cache.empty() through the user's link to $docs deleted ${#gone[@]} of the user's files (${gone[*]:-none})" \
    "and changed ${#changed[@]} (${changed[*]:-none}); left there: $(find "$docs" -mindepth 1 -maxdepth 1 -printf '%f ')"
[ -L "$folder/Cache" ] && [ "$(readlink "$folder/Cache")" = "$docs" ] ||
  fail "the link $folder/Cache is not the user's link to $docs any more"
[ -z "$(cache_entries "$docs")" ] || fail "the cache's entry file was not deleted: $(cache_entries "$docs")"
echo "the user's thesis.txt, notes.md and figures/plot.png stayed; the entry file went"
echo "ok"
