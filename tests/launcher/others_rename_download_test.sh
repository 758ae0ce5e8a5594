#!/usr/bin/env bash
# Another user renames a file of its own over the player's temporary file while a download is
# under way, on the real player. The user has made the game's Cache writable by others
# (0777). The game (the sample, its pack local) downloads f.bin from cache_server.py, which
# holds the body after its first half; meanwhile user nobody (65534) writes a whole entry file
# of its own for f.bin (a "QMC2" header for that name and its own bytes) and renames it over
# the download's temporary file. The download then ends: its temporary name no longer gives
# the file it wrote, so nothing is renamed in (or only the user's own bytes are). The game
# is never served nobody's bytes: it gets the server's bytes or the download's failure
# (status -2), and a later run offline (revalidation off) never serves nobody's bytes.
# Usage: others_rename_download_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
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
  ls -ln "$folder/Cache" 2>/dev/null || true
}
head -c 75000 /dev/urandom | base64 -w 0 >"$site/f.bin"
served=$(md5sum <"$site/f.bin" | cut -d' ' -f1)
printf 'f.bin hold %s\n' "$scratch/gate" >"$scratch/rules"
start_python_server "$site" "$scratch/rules" <"$here/cache_server.py"

copy_quiet_sample "$scratch/game" "sMode = \"online\"
pcall ( dofile, \"plan.lua\" )
if nFrame == 3 then
    log.message ( \"CacheTest: running \", sMode )
    if sMode == \"offline\" then application.setOption ( application.kOptionNetworkStreams, 0 ) end
    if sMode == \"online\" then cache.addFile ( \"f.bin\", \"http://127.0.0.1:$port/f.bin\" ) end
elseif math.max ( nFrame, 4 ) == nFrame then
    local nStatus = cache.getFileStatus ( \"f.bin\" )
    if nStatus == 1 then
        local sText = cache.getFileContentAsString ( \"f.bin\" )
        log.message ( \"CacheTest: status 1 read \", string.getLength ( sText ), \" \", string.md5 ( sText ) )
        application.quit ( )
    elseif math.min ( nStatus, 0 ) ~= 0 then
        log.message ( \"CacheTest: status \", nStatus )
        application.quit ( )
    end
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
mkdir -p "$folder/Cache"
chmod 777 "$folder" "$folder/Cache"
entry=$(python3 -c 'import hashlib; print(hashlib.sha256(b"f.bin").hexdigest())')

# start MODE: the player on the pack, its game in MODE, in the background (pid).
start() {
  printf 'sMode = "%s"\n' "$1" >"$folder/plan.lua"
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --size 160x120 >/dev/null 2>"$scratch/err" &
  pid=$!
}
# said: what the game said of f.bin.
said() { sed -n 's/.*CacheTest: \(status .*\)$/\1/p' "$log" | head -n 1; }
temporary() { compgen -G "$folder/Cache/$entry.qel-*.tmp" >/dev/null; }

start online
wait_until -p "$pid" temporary || fail "no temporary file of the download ($wait_failure)"
wait_until -p "$pid" grep -q "^half f.bin" "$scratch/server.out" || fail "the server sent no half ($wait_failure)"
as_nobody python3 - "$folder/Cache" "$entry" <<'EOF' || fail "nobody could not rename its file over the temporary file"
import glob, os, struct, sys, time
folder, entry = sys.argv[1:3]
body = b'nobody\'s bytes'
texts = [b'f.bin', b'', b'', b' %d' % len(body)]
fields = b''.join(bytes([len(t)]) + t for t in texts)
header = b'QMC2' + struct.pack('<IH', time.localtime().tm_yday, 10 + len(fields) + 1) + fields + b'\n'
mine = os.path.join(folder, 'mine')
with open(mine, 'wb') as out:
    out.write(header + body)
os.rename(mine, glob.glob(os.path.join(folder, entry + '.qel-*.tmp'))[0])
EOF
touch "$scratch/gate"
wait_for_end "$pid" "its game quit"
online=$(said)
echo "online, nobody's file renamed over the temporary file: $online"
case $online in
"status 1 read 100000 $served" | "status -2") ;;
*) fail "online the game was served: $online" ;;
esac
start offline
wait_for_end "$pid" "its game quit"
offline=$(said)
echo "offline after: $offline"
case $offline in
"status 1 read 100000 $served" | "status -1") ;;
*) fail "offline the game was served: $offline" ;;
esac
echo "ok"
