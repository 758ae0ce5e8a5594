#!/usr/bin/env bash
# Downloads a game never asks about are kept, on the real player. The game (the sample, its
# pack local) adds 20 small files from cache_server.py on its first frames and never asks their
# status (a prefetch for later); it quits once the server has sent every body whole. After the
# run the game's Cache folder holds the 20 entry files whole, and a second run, offline
# (revalidation off), is served all 20 with status 1.
# Usage: unasked_downloads_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
export ALSOFT_DRIVERS=null
count=20
site=$scratch/site
mkdir -p "$site"
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  grep "CacheTest\|Cache :\|XXX\|!!!" "$log" 2>/dev/null || true
  cat "$scratch/server.out" 2>/dev/null || true
}

# The 20 files: 20,000 bytes of text each, their MD5s in sums (NAME MD5 a line).
python3 - "$site" "$count" <<'EOF'
import base64, os, sys
for i in range(1, int(sys.argv[2]) + 1):
    open(os.path.join(sys.argv[1], 'f%02d.txt' % i), 'wb').write(base64.b64encode(os.urandom(15000)))
EOF
(cd "$site" && md5sum f*.txt | awk '{ print $2, $1 }') >"$scratch/sums"
: >"$scratch/rules"
start_python_server "$site" "$scratch/rules" <"$here/cache_server.py"

# plan.lua in the game's folder says sMode: "online" adds the files and quits once gate.lua
# (written by the test) sets bGo; "offline" turns revalidation off and reads the entries once
# their statuses settle (or at the 600th frame).
copy_quiet_sample "$scratch/game" "sMode = \"online\"
pcall ( dofile, \"plan.lua\" )
if nFrame == 3 then
    log.message ( \"CacheTest: running \", sMode )
    if sMode == \"offline\" then application.setOption ( application.kOptionNetworkStreams, 0 ) end
    for i = 1, $count do
        local sName = string.format ( \"f%02d.txt\", i )
        if sMode == \"online\" then cache.addFile ( sName, \"http://127.0.0.1:$port/\" .. sName ) end
    end
elseif math.max ( nFrame, 4 ) == nFrame and sMode == \"online\" then
    bGo = false
    pcall ( dofile, \"gate.lua\" )
    if bGo then application.quit ( ) end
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

# run MODE: the player on the pack, its game in MODE; its exit status in status, standard
# error in $scratch/err. Online, the gate opens once the server has sent the 20 bodies.
run() {
  printf 'sMode = "%s"\n' "$1" >"$folder/plan.lua"
  rm -f "$folder/gate.lua"
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --size 160x120 >/dev/null 2>"$scratch/err" &
  pid=$!
  if [ "$1" = online ]; then
    wait_until -p "$pid" eval '[ "$(grep -c "^sent f" "$scratch/server.out")" -ge "$count" ]' ||
      fail "the server did not send the $count files ($wait_failure)"
    printf 'bGo = true\n' >"$folder/gate.lua"
  fi
  wait_for_end "$pid" "its game quit"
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
# whole_reads: how many files the game read whole with status 1.
whole_reads() {
  local name length sum n=0
  while read -r name length sum; do
    [ "$length" = 20000 ] && grep -qx "$name $sum" "$scratch/sums" && n=$((n + 1))
  done < <(sed -n 's/.*CacheTest: \(f[0-9]*\.txt\) status 1 read \([0-9]*\) \([0-9a-f]*\)$/\1 \2 \3/p' "$log")
  echo "$n"
}

run online
[ "$status" -eq 0 ] || fail "the online run ended with status $status"
grep -q "CacheTest: running online" "$log" || fail "the game did not run"
kept=$(whole_entries)
echo "online, no status asked: $kept of $count entry files whole after the run"
[ "$kept" -eq "$count" ] || fail "the run kept $kept of the $count files it downloaded"
run offline
[ "$status" -eq 0 ] || fail "the offline run ended with status $status"
served=$(whole_reads)
echo "offline: $served of $count files served whole"
[ "$served" -eq "$count" ] || fail "the offline run was served $served of the $count files whole"
echo "ok"
