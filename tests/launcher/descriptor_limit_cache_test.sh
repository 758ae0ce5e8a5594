#!/usr/bin/env bash
# A game's cache under a low limit on open descriptors, on the real player. The game (the
# sample, its pack local) adds 21 small files from python3's http.server and logs, once each
# status settles, what cache.getFileContentAsString reads of each ("CacheTest: NAME status 1
# read LENGTH MD5", or the status). A first run, without a limit, fills the 21 entries; then
# the same game runs online again under each limit (prlimit --nofile=N:N) from 20 down to the
# lowest at which the player still starts (the game's script runs). A descriptor the run
# cannot get fails a download or a write of that run, never what the cache held: after every
# run each entry file is still a whole copy of its file (the same, or a whole new one), and a
# last run, offline (revalidation off), is served all 21 whole. Per limit the test prints how
# many entry files stayed whole and what standard error said.
# Usage: descriptor_limit_cache_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
require_tools prlimit
make_scratch
export ALSOFT_DRIVERS=null
count=21
site=$scratch/site
mkdir -p "$site"
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  grep "CacheTest\|XXX\|!!!" "$log" 2>/dev/null || true
}

# The 21 files: 20,000 bytes of text each, their MD5s in sums (NAME MD5 a line).
python3 - "$site" "$count" <<'EOF'
import base64, os, sys
for i in range(1, int(sys.argv[2]) + 1):
    open(os.path.join(sys.argv[1], 'f%02d.txt' % i), 'wb').write(base64.b64encode(os.urandom(15000)))
EOF
(cd "$site" && md5sum f*.txt | awk '{ print $2, $1 }') >"$scratch/sums"

start_file_server "$site"

# plan.lua in the game's folder says sMode: "online" adds the files, "offline" turns
# revalidation off and reads the entries. A status that has not settled in 600 frames is
# logged as it is.
copy_quiet_sample "$scratch/game" "if nFrame == 3 then
    sMode = \"online\"
    pcall ( dofile, \"plan.lua\" )
    log.message ( \"CacheTest: running \", sMode )
    if sMode == \"offline\" then application.setOption ( application.kOptionNetworkStreams, 0 ) end
    for i = 1, $count do
        local sName = string.format ( \"f%02d.txt\", i )
        if sMode == \"online\" then cache.addFile ( sName, \"http://127.0.0.1:$port/\" .. sName ) end
    end
elseif math.max ( nFrame, 4 ) == nFrame then
    local nSettled = 0
    for i = 1, $count do
        local nStatus = cache.getFileStatus ( string.format ( \"f%02d.txt\", i ) )
        if nStatus == 1 or math.min ( nStatus, 0 ) ~= 0 then nSettled = nSettled + 1 end
    end
    if nSettled == $count or nFrame == 603 then
        for i = 1, $count do
            local sName = string.format ( \"f%02d.txt\", i )
            local nStatus = cache.getFileStatus ( sName )
            if nStatus == 1 then
                local sText = cache.getFileContentAsString ( sName )
                log.message ( string.format ( \"CacheTest: %s status 1 read %d %s\", sName, string.getLength ( sText ), string.md5 ( sText ) ) )
            else
                log.message ( \"CacheTest: \", sName, \" status \", nStatus )
            end
        end
        application.quit ( )
    end
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
mkdir -p "$folder"

# run MODE [LIMIT]: the player on the pack, its game in MODE, under the descriptor limit
# LIMIT when one is given; its exit status in status, standard error in $scratch/err.
run() {
  printf 'sMode = "%s"\n' "$1" >"$folder/plan.lua"
  local limit=()
  [ -z "${2:-}" ] || limit=(prlimit "--nofile=$2:$2")
  status=0
  HOME=$scratch/home timeout "$wait_seconds" "${limit[@]}" "$player" --headless --size 160x120 \
    >/dev/null 2>"$scratch/err" || status=$?
}
# whole_reads: how many files the game read whole with status 1.
whole_reads() {
  local name length sum n=0
  while read -r name length sum; do
    [ "$length" = 20000 ] && grep -qx "$name $sum" "$scratch/sums" && n=$((n + 1))
  done < <(sed -n 's/.*CacheTest: \(f[0-9]*\.txt\) status 1 read \([0-9]*\) \([0-9a-f]*\)$/\1 \2 \3/p' "$log")
  echo "$n"
}
# whole_entries: how many of the files have an entry file that holds them whole, under a
# header that says their length.
whole_entries() {
  local entry stored bytes sum path n=0
  while read -r entry stored bytes sum path; do
    [ "$stored" = 20000 ] && [ "$bytes" = 20000 ] && grep -qx "$entry $sum" "$scratch/sums" && n=$((n + 1))
  done < <(cache_entries "$folder/Cache")
  echo "$n"
}
# said: what standard error said, its lines with the paths and names of files taken out,
# each kind once with its count (of a sanitizer's report its first line).
said() {
  local lines
  lines=$(grep -v '^ *#[0-9]\|^ *$\|^0x\|^<memory\|^SUMMARY' "$scratch/err" | sed "s|'[^']*'|'...'|g" || true)
  if [ -z "$lines" ]; then
    echo "nothing"
    return
  fi
  sort <<<"$lines" | uniq -c | sed 's/^ *\([0-9]*\) /\1 x /' | head -n 4 | sed ':a;N;s/\n/ | /;ta'
}
# fill: a run without a limit, which must leave the 21 entries whole.
fill() {
  run online
  [ "$status" -eq 0 ] || fail "the run without a limit ended with status $status"
  [ "$(whole_reads)" -eq "$count" ] || fail "the run without a limit read $(whole_reads) of the $count files whole"
  [ "$(whole_entries)" -eq "$count" ] ||
    fail "the run without a limit left $(whole_entries) of the $count entry files whole"
}

fill
echo "filled: $count entry files whole"
damaged=()
lowest=
for limit in $(seq 20 -1 3); do
  run online "$limit"
  if ! grep -q "CacheTest: running" "$log" 2>/dev/null; then
    echo "limit $limit: the player does not start (exit status $status): $(said)"
    break
  fi
  lowest=$limit
  # UBSan (the sanitizer build) reads an object's type through a pipe, which a run out of
  # descriptors cannot open: it then takes a sound object for a wrong one and ends the run,
  # saying it could not read the memory. Any other sanitizer report is the player's.
  if grep -q "runtime error:\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer" "$scratch/err"; then
    grep -q "<memory cannot be printed>" "$scratch/err" ||
      fail "limit $limit: a sanitizer error: $(grep -m1 "runtime error:\|ERROR: " "$scratch/err")"
    echo "limit $limit: UBSan could not read an object's type without a descriptor, which ended the run"
  fi
  kept=$(whole_entries)
  echo "limit $limit: $kept of $count entry files whole, $(whole_reads) files read whole, exit status $status;" \
    "standard error: $(said)"
  if [ "$kept" -ne "$count" ]; then
    damaged+=("limit $limit left $kept of $count")
    # The next limit starts from a full cache again.
    fill
  fi
done
[ -n "$lowest" ] || fail "the player does not start under a limit of 20 descriptors"
run offline
[ "$status" -eq 0 ] || fail "the offline run ended with status $status"
served=$(whole_reads)
echo "offline after the limits $lowest to 20: $served of $count files read whole"
[ ${#damaged[@]} -eq 0 ] || fail "entry files lost under a descriptor limit: ${damaged[*]} entry files whole"
[ "$served" -eq "$count" ] || fail "the offline run was served $served of the $count files whole"
echo "ok"
