#!/usr/bin/env bash
# What another user puts in a game's Cache is not the game's, on the real player. The user
# has made the game's folder and its Cache writable by others (0777). User nobody (65534)
# then plants a whole entry file of its own at the name of an entry the game downloads
# (a "QMC2" header for that name and its own bytes), and in a second round puts a Cache
# folder of its own, holding such a file, in place of the game's. Each time the game is run
# offline (revalidation off), then online: it is never served nobody's bytes; offline the
# entry is not there (status -1), online its download fails (status -2) rather than rename
# its file over nobody's (as root, the new file would take nobody's owner), and nobody's file
# stays as it is. Standard error says why the file is not used.
# Usage: others_cache_entry_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
prepare_nobody || skip "$nobody_missing"
export ALSOFT_DRIVERS=null
site=$scratch/site
mkdir -p "$site"
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  grep "CacheTest\|Cache :" "$log" 2>/dev/null || true
}
printf 'the server file' >"$site/f.txt"
start_file_server "$site"

# plan.lua in the game's folder says sMode: "online" adds the file, "offline" turns
# revalidation off; either logs the status once it settles, and what it reads.
copy_quiet_sample "$scratch/game" "sMode = \"online\"
pcall ( dofile, \"plan.lua\" )
if nFrame == 3 then
    log.message ( \"CacheTest: running \", sMode )
    if sMode == \"offline\" then application.setOption ( application.kOptionNetworkStreams, 0 ) end
    if sMode == \"online\" then cache.addFile ( \"f.txt\", \"http://127.0.0.1:$port/f.txt\" ) end
elseif math.max ( nFrame, 4 ) == nFrame then
    local nStatus = cache.getFileStatus ( \"f.txt\" )
    if nStatus == 1 then
        log.message ( \"CacheTest: status 1 read \", cache.getFileContentAsString ( \"f.txt\" ) )
        application.quit ( )
    elseif math.min ( nStatus, 0 ) ~= 0 or nFrame == 603 then
        log.message ( \"CacheTest: status \", nStatus )
        application.quit ( )
    end
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
mkdir -p "$folder"
chmod 777 "$folder"
entry=$(python3 -c 'import hashlib; print(hashlib.sha256(b"f.txt").hexdigest())')

# run MODE: the player on the pack, its game in MODE; what the game said in said.
run() {
  printf 'sMode = "%s"\n' "$1" >"$folder/plan.lua"
  status=0
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --size 160x120 >/dev/null 2>"$scratch/err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "the $1 run ended with status $status"
  said=$(sed -n 's/.*CacheTest: \(status .*\)$/\1/p' "$log" | head -n 1)
}
# plant FOLDER: nobody writes a whole entry file of its own for f.txt in FOLDER, renamed in at
# the entry's name.
plant() {
  as_nobody python3 - "$1" "$entry" <<'EOF' || fail "nobody could not plant its entry file"
import os, struct, sys, time
folder, entry = sys.argv[1:3]
body = b'nobody\'s bytes'
texts = [b'f.txt', b'', b'', b' %d' % len(body)]
fields = b''.join(bytes([len(t)]) + t for t in texts)
header = b'QMC2' + struct.pack('<IH', time.localtime().tm_yday, 10 + len(fields) + 1) + fields + b'\n'
with open(os.path.join(folder, 'planted'), 'wb') as out:
    out.write(header + body)
os.rename(os.path.join(folder, 'planted'), os.path.join(folder, entry))
EOF
}
owner() { stat -c %u "$1"; }

# A first run makes the game's Cache with its entry; the user opens both to others.
run online
[ "$said" = "status 1 read the server file" ] || fail "the first online run said: $said"
chmod 777 "$folder/Cache"

for round in file folder; do
  if [ "$round" = folder ]; then
    # nobody moves the game's Cache aside and puts a folder of its own in its place.
    as_nobody mv "$folder/Cache" "$folder/Cache.users"
    as_nobody mkdir "$folder/Cache"
  fi
  plant "$folder/Cache"
  run offline
  echo "$round of nobody's, offline: $said"
  [ "$said" = "status -1" ] || fail "$round of nobody's: offline the game was served: $said"
  grep -q "Not using the cache file .*: \(its file belongs to\|it lies in a folder of\) another user$" "$scratch/err" ||
    fail "$round of nobody's: standard error did not say why the file is not used"
  run online
  echo "$round of nobody's, online: $said"
  [ "$said" = "status -2" ] || fail "$round of nobody's: online the game was served: $said"
  [ "$(owner "$folder/Cache/$entry")" = 65534 ] && grep -q "nobody's bytes" "$folder/Cache/$entry" ||
    fail "$round of nobody's: nobody's entry file was replaced"
done
echo "ok"
