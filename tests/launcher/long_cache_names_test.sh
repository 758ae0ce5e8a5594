#!/usr/bin/env bash
# Cache entries whose texts pass what a short "QMC2" header holds, on the real player: each is
# served whole on its first run and from the cache on the next. CASE is one of:
# - pack-long-url: the sample pack at a URL whose path has 200 characters (python3's
#   http.server) starts, then starts again from its cached copy, revalidated: loaded both
#   times, the entry file the same, its header in the long form, and the second start says in
#   the log that it read the entry's header ("Load cache header from file : PATH").
# - pack-short-url: the same at a path of 20 characters (a short header): the second start
#   reads the header and says so.
# - etag, name: the sample's script adds a text file from cache_server.py, served with an ETag
#   of 222 characters (etag) or added under a name of 250 characters (name), and logs what
#   cache.getFileContentAsString reads with status 1; the next run, offline (revalidation off),
#   reads the entry again. Both runs read the file whole.
# Usage: long_cache_names_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample CASE
set -euo pipefail
player=$1
maker=$2
sample=$3
case=$4
source "$(dirname "$0")/player_support.sh"
case $case in
pack-long-url | pack-short-url | etag | name) ;;
*) fail "no case named $case here" ;;
esac
make_scratch
export ALSOFT_DRIVERS=null
site=$scratch/site
mkdir -p "$site"

# header_length FILE: the header length a "QMC2" file gives (its u16 at offset 8).
header_length() { python3 -c "import struct, sys; print(struct.unpack('<H', open(sys.argv[1], 'rb').read()[8:10])[0])" "$1"; }

# ---- Packs ----
if [ "${case#pack-}" != "$case" ]; then
  make_sample_pack
  if [ "$case" = pack-long-url ]; then
    # 1 + 90 + 1 + 96 + 12 characters.
    folder=$(printf 'a%.0s' $(seq 90))/$(printf 'b%.0s' $(seq 96))
  else
    folder=packs
  fi
  mkdir -p "$site/$folder"
  cp "$pack" "$site/$folder/QelMain.qmk"
  path=/$folder/QelMain.qmk
  [ "$case" = pack-short-url ] || [ ${#path} -eq 200 ] || fail "the pack's path has ${#path} characters"
  start_file_server "$site"
  url=http://127.0.0.1:$port$path
  # start WHAT: the player on the pack's URL, which must load it and run its game.
  start() {
    local status=0
    HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 60 "$url" >/dev/null 2>&1 ||
      status=$?
    [ "$status" -eq 0 ] || fail "the $1 start ended with status $status"
    grep -qF "$url failed to load" "$log" && fail "the $1 start failed to load the pack"
    expect_in_order "$url loaded" "Loading game 'QelSample'" "SampleUser.onInit: scripts are running"
  }
  start first
  entry=$(cached_files "$scratch/home" "$pack")
  [ -n "$entry" ] || fail "no cache entry file holds the pack"
  length=$(header_length "$entry")
  if [ "$case" = pack-long-url ]; then
    [ "$length" -gt 254 ] || fail "the entry's header has $length bytes: not the long form"
  else
    [ "$length" -le 254 ] || fail "the entry's header has $length bytes: not the short form"
  fi
  before=$(stat -c %i "$entry")
  start second
  [ "$(cached_files "$scratch/home" "$pack")" = "$entry" ] && [ "$(stat -c %i "$entry")" = "$before" ] ||
    fail "the second start downloaded the pack again"
  grep -qF "] ... Load cache header from file : $entry" "$log" ||
    fail "the second start did not say that it read the entry's header"
  echo "ok"
  exit 0
fi

# ---- Files ----
python3 -c "import base64, os, sys; open(sys.argv[1], 'wb').write(base64.b64encode(os.urandom(150000)))" \
  "$site/big.txt"
expected="200000 $(md5sum "$site/big.txt" | cut -d' ' -f1)"
rules=$scratch/rules
if [ "$case" = etag ]; then
  name=big.txt
  echo "big.txt tag 222" >"$rules"
else
  name=$(printf 'n%.0s' $(seq 246)).txt
  : >"$rules"
fi
start_python_server "$site" "$rules" <"$here/cache_server.py"
url=http://127.0.0.1:$port
show_failure() {
  cat "$scratch/server.out" 2>/dev/null || true
  grep "CacheTest\|XXX\|!!!" "$log" 2>/dev/null || true
}

# The game reads plan.lua in its folder at its third frame: sMode "online" adds the file under
# sName, "offline" only reads its entry, revalidation off. It logs "CacheTest: status 1 read
# LENGTH MD5" or "CacheTest: status S" once the status settles, and quits.
copy_quiet_sample "$scratch/game" "if nFrame == 3 then
    pcall ( dofile, \"plan.lua\" )
    if sMode == \"offline\" then
        application.setOption ( application.kOptionNetworkStreams, 0 )
    else
        cache.addFile ( sName, \"$url/big.txt\" )
    end
    nStep = 1
elseif nStep == 1 then
    local nStatus = cache.getFileStatus ( sName )
    if nStatus == 1 then
        local sText = cache.getFileContentAsString ( sName )
        log.message ( string.format ( \"CacheTest: status 1 read %d %s\", string.getLength ( sText ), string.md5 ( sText ) ) )
        application.quit ( )
    elseif math.min ( nStatus, 0 ) ~= 0 then
        log.message ( \"CacheTest: status \", nStatus )
        application.quit ( )
    elseif sMode == \"offline\" and nFrame == 603 then
        log.message ( \"CacheTest: status \", nStatus, \" unsettled\" )
        application.quit ( )
    end
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
mkdir -p "$folder"

# run MODE: the player on the pack, its game in MODE; the run must end by itself, its game
# read the file whole.
kill_at_exit pid KILL
run() {
  printf 'sMode = "%s"\nsName = "%s"\n' "$1" "$name" >"$folder/plan.lua"
  (cd "$scratch/work" && HOME=$scratch/home exec "$player" --headless --size 160x120 >/dev/null 2>&1) &
  pid=$!
  wait_for_end "$pid" "its game quit (the $1 run)"
  pid=
  [ "$status" -eq 0 ] || fail "the $1 run ended with status $status"
  local outcome
  outcome=$(sed -n 's/.*CacheTest: \(status .*\)/\1/p' "$log" | tail -n 1)
  echo "$1: $outcome"
  [ "$outcome" = "status 1 read $expected" ] || fail "the $1 run was not served the file whole: $outcome"
}
run online
grep -q "^request big.txt" "$scratch/server.out" || fail "the server had no request"
if [ "$case" = etag ]; then
  grep -q "^tag big.txt 222" "$scratch/server.out" || fail "the server sent no long ETag"
fi
entry=$(cached_files "$folder/Cache" "$site/big.txt")
[ -n "$entry" ] || fail "no cache entry file holds the file"
length=$(header_length "$entry")
[ "$length" -gt 254 ] || fail "the entry's header has $length bytes: not the long form"
run offline
echo "ok"
