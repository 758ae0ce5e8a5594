#!/usr/bin/env bash
# Downloads that a server changes, cuts or mislabels, on the real player: the sample, its
# pack local, has its script add a 3,000,000-byte text file from a server of the test's own
# (cache_server.py, or lighttpd) and log, once the status settles, the length and the MD5 of
# what cache.getFileContentAsString reads with status 1, or the failure. Each run after the
# first reads the file's entry again: offline (the server gone, or revalidation off) or
# online, the entry's validators checked by the server's answer. No run may be served as
# complete (status 1) anything but one version of the file, whole. CASE is one of:
# - resume-changed, resume-bare, resume-lighttpd: the game pauses the download at its half
#   (the server stops there until then), the server's file is replaced by another version
#   (same length, other bytes, a new ETag and Last-Modified), and the game resumes it. The
#   server answers the resume with 206 and the new validators (resume-changed), with 206 and
#   no validators (resume-bare), or as lighttpd does, its speed bounded so the pause comes
#   before the end (resume-lighttpd; skipped without lighttpd). The game ends with the new
#   version whole, and the next run, offline with the server gone, reads the same.
# - chunked-cut: the answer is chunked, and the connection closes in the middle of a chunk.
#   The next run, offline, is not served the part as complete; the next one, online and the
#   server's answer whole, is served the file whole.
# - unbounded-term: the answer has neither Content-Length nor chunks, and the player is
#   ended (SIGTERM, which it handles: it ends cleanly) in the middle of the body. The next
#   runs, offline and then online, as for chunked-cut.
# - partial-whole: an entry cut by a connection that closed in the middle of the body, then
#   an answer "206 Partial Content" with "Content-Range: bytes 0-2999999/3000000" to the
#   request, which asked for no range: the game is served the file whole, nothing in front.
# Usage: changed_download_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample CASE
set -euo pipefail
player=$1
maker=$2
sample=$3
case=$4
source "$(dirname "$0")/player_support.sh"
lighttpd_command=$(command -v lighttpd || { [ -x /usr/sbin/lighttpd ] && echo /usr/sbin/lighttpd; } || true)
case $case in
resume-changed | resume-bare | chunked-cut | unbounded-term | partial-whole) ;;
resume-lighttpd)
  [ -n "$lighttpd_command" ] || skip "lighttpd is missing (scripts/install-deps.sh installs it)"
  ;;
*) fail "no case named $case here" ;;
esac
make_scratch
export ALSOFT_DRIVERS=null
site=$scratch/site
rules=$scratch/rules
mkdir -p "$site"
: >"$rules"
show_failure() {
  cat "$scratch/server.out" 2>/dev/null || true
  cat "$scratch/err" 2>/dev/null || true
  grep "CacheTest\|XXX\|!!!" "$log" 2>/dev/null || true
}

# version NAME STAMP: 3,000,000 bytes of text (base64 of random bytes) in the file NAME,
# last modified at STAMP (seconds since 1970); prints their MD5.
version() {
  python3 -c "import base64, os, sys; open(sys.argv[1], 'wb').write(base64.b64encode(os.urandom(2250000)))" \
    "$scratch/$1"
  touch -d "@$2" "$scratch/$1"
  md5sum "$scratch/$1" | cut -d' ' -f1
}
a=$(version a 1500000000)
b=$(version b 1600000000)
cp -p "$scratch/a" "$site/big.txt"
# serve VERSION: the site's file becomes VERSION (a or b) at once, its time with it.
serve() {
  cp -p "$scratch/$1" "$site/big.txt.new"
  mv "$site/big.txt.new" "$site/big.txt"
}

if [ "$case" = resume-lighttpd ]; then
  port=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
  # 500 kB a second: the game sees the download under way for about six seconds.
  printf '%s\n' "server.document-root = \"$site\"" 'server.bind = "127.0.0.1"' "server.port = $port" \
    "server.errorlog = \"$scratch/lighttpd.log\"" 'connection.kbytes-per-second = 500' \
    'mimetype.assign = ("" => "application/octet-stream")' >"$scratch/lighttpd.conf"
  kill_at_exit server
  "$lighttpd_command" -D -f "$scratch/lighttpd.conf" >"$scratch/server.out" 2>&1 &
  server=$!
  takes_connections() {
    python3 -c "import socket, sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 0.2)" "$port" \
      2>/dev/null
  }
  wait_until -p "$server" takes_connections || fail "lighttpd did not start ($wait_failure)"
  # serves VERSION: true once lighttpd's first bytes of the file are those of VERSION (a or b):
  # it keeps a file it served open for a while.
  serves() {
    python3 -c "import sys, urllib.request
asked = urllib.request.Request(sys.argv[1], headers={'Range': 'bytes=0-99'})
sys.exit(urllib.request.urlopen(asked).read() != open(sys.argv[2], 'rb').read(100))" "$url/big.txt" "$scratch/$1" \
      2>/dev/null
  }
else
  start_python_server "$site" "$rules" <"$here/cache_server.py"
fi
url=http://127.0.0.1:$port

# The game reads plan.lua in its folder at its third frame: sMode "online" (by default) adds
# the file, "offline" only reads its entry, revalidation off; with bPause the download is
# paused once it is under way, and resumed once resume.lua is there. It logs "CacheTest:
# status 1 read LENGTH MD5" or "CacheTest: status S" (a failure, or offline no entry) once
# the status settles, and quits; offline, a status that has not settled in 600 frames is
# logged as it is ("CacheTest: status S unsettled").
copy_quiet_sample "$scratch/game" "if nFrame == 3 then
    sMode = \"online\"
    bPause = false
    pcall ( dofile, \"plan.lua\" )
    log.message ( \"CacheTest: mode \", sMode )
    if sMode == \"offline\" then
        application.setOption ( application.kOptionNetworkStreams, 0 )
    else
        cache.addFile ( \"big.txt\", \"$url/big.txt\" )
    end
    nStep = 1
elseif nStep == 1 then
    local nStatus = cache.getFileStatus ( \"big.txt\" )
    if bPause and math.max ( nStatus, 0 ) == nStatus and nStatus ~= 0 and nStatus ~= 1 then
        cache.pauseFileReceiving ( \"big.txt\" )
        log.message ( \"CacheTest: paused at \", nStatus )
        nStep = 2
    elseif nStatus == 1 then
        local sText = cache.getFileContentAsString ( \"big.txt\" )
        log.message ( string.format ( \"CacheTest: status 1 read %d %s\", string.getLength ( sText ), string.md5 ( sText ) ) )
        application.quit ( )
    elseif math.min ( nStatus, 0 ) ~= 0 then
        log.message ( \"CacheTest: status \", nStatus )
        application.quit ( )
    elseif sMode == \"offline\" and nFrame == 603 then
        log.message ( \"CacheTest: status \", nStatus, \" unsettled\" )
        application.quit ( )
    end
elseif nStep == 2 and pcall ( dofile, \"resume.lua\" ) then
    cache.resumeFileReceiving ( \"big.txt\" )
    log.message ( \"CacheTest: resumed\" )
    bPause = false
    nStep = 1
end"
make_sample_pack "$scratch/game"
folder=$(game_folder "$pack")
mkdir -p "$folder"

# start MODE [PLAN]: the player on the pack, its game in MODE (online or offline) with PLAN
# (Lua) besides; its process in pid, standard error in $scratch/err.
kill_at_exit pid KILL
start() {
  printf 'sMode = "%s"\n%s\n' "$1" "${2:-}" >"$folder/plan.lua"
  rm -f "$folder/resume.lua"
  (cd "$scratch/work" && HOME=$scratch/home exec "$player" --headless --size 160x120 >/dev/null 2>"$scratch/err") &
  pid=$!
  run_mode=$1
}
# finish: waits for the player to end by itself, with status 0; sets outcome to what the game
# logged ("status 1 read LENGTH MD5", "status S").
finish() {
  wait_for_end "$pid" "its game quit (the $run_mode run)"
  pid=
  [ "$status" -eq 0 ] || fail "the $run_mode run ended with status $status"
  outcome=$(sed -n 's/.*CacheTest: \(status .*\)/\1/p' "$log" | tail -n 1)
  [ -n "$outcome" ] || fail "the $run_mode run's game logged no status"
}
# entries [LENGTH MD5]: what each entry file of the game's Cache holds after its header, told
# against the two versions, one a line; given the LENGTH and MD5 of what the game read, also
# where in the file's header that lies, when it lies there.
entries() {
  python3 - "$folder/Cache" "$scratch/a" "$scratch/b" "$@" <<'EOF2'
import hashlib, os, struct, sys
versions = [('the first version', open(sys.argv[2], 'rb').read()), ('the second version', open(sys.argv[3], 'rb').read())]
def common(x, y):
    low, high = 0, min(len(x), len(y))
    while low < high:
        middle = (low + high + 1) // 2
        if x[:middle] == y[:middle]:
            low = middle
        else:
            high = middle - 1
    return low
def tell(data):
    for name, content in versions:
        if data == content:
            return name + ' whole'
    if data[:4] == b'QMC2' and len(data) >= 10:
        length = struct.unpack('<H', data[8:10])[0]
        return 'an entry header ("QMC2...", %d bytes) in front of %s' % (length, tell(data[length:]))
    (name, content), (other, rest) = sorted(versions, key=lambda v: -common(data, v[1]))
    at = common(data, content)
    if at == 0:
        return '%d bytes of neither version' % len(data)
    if data[at:] == rest[at:at + len(data) - at] and len(data) - at == len(rest) - at:
        return 'the first %d bytes of %s, then the rest of %s from byte %d' % (at, name, other, at)
    if len(data) == at:
        return 'the first %d bytes of %s only' % (at, name)
    return 'the first %d bytes of %s, then %d other bytes' % (at, name, len(data) - at)
for folder, _, names in os.walk(sys.argv[1]):
    for name in sorted(names):
        data = open(os.path.join(folder, name), 'rb').read()
        if data[:4] != b'QMC2' or len(data) < 10:
            continue
        length = struct.unpack('<H', data[8:10])[0]
        print('the entry file %s holds %d bytes after its header: %s' % (name[:12], len(data) - length, tell(data[length:])))
        if len(sys.argv) == 6:
            size = int(sys.argv[4])
            for at in range(0, min(length, len(data) - size + 1)):
                if hashlib.md5(data[at:at + size]).hexdigest() == sys.argv[5]:
                    print('what the game read are the bytes of that file from byte %d, inside its %d-byte header' %
                          (at, length))
                    break
EOF2
}
# what VALUE: says what the MD5 VALUE is.
what() {
  case $1 in
  "$a") echo "the first version whole" ;;
  "$b") echo "the second version whole" ;;
  *) echo "no version of the file (MD5 $1)" ;;
  esac
}
# told_entries: entries, given what the game read with status 1, on one line.
told_entries() {
  local read=()
  [ "${outcome#status 1 read }" = "$outcome" ] || read -r -a read <<<"${outcome#status 1 read }"
  entries "${read[@]}" | sed ':a;N;s/\n/; /;ta'
}
# describe: the outcome in words.
describe() {
  case $outcome in
  "status 1 read "*)
    local length md5
    read -r length md5 <<<"${outcome#status 1 read }"
    echo "status 1 and $length bytes read, $(what "$md5")"
    ;;
  *) echo "$outcome" ;;
  esac
}
# What went wrong in the runs, one a line: the test fails at its end when there is any.
problems=
# found WHAT: WHAT went wrong: said now, and counted.
found() {
  echo "$*"
  problems+="$*"$'\n'
}
# expect_whole WHAT VERSION: the game of the run WHAT was served VERSION (an MD5) whole, with
# status 1.
expect_whole() {
  echo "$1: $(describe)"
  [ "$outcome" = "status 1 read 3000000 $2" ] ||
    found "$1: the game was not served $(what "$2"): $(describe); $(told_entries)"
}
# expect_not_partial WHAT: the game of the run WHAT was served the first version whole, or
# nothing (a status other than 1).
expect_not_partial() {
  echo "$1: $(describe)"
  case $outcome in
  "status 1 read 3000000 $a" | "status -"* | *unsettled) ;;
  *) found "$1: a cut download was served as complete: $(describe); $(told_entries)" ;;
  esac
}
# entry_has_bytes: true once the player's HOME holds a file of more than 256 kB: the player has
# taken part of the answer and written it.
entry_has_bytes() { [ -n "$(find "$scratch/home" -type f -size +256k 2>/dev/null)" ]; }
# held_half: true once the server has sent the first half of an answer and holds the rest.
held_half() { grep -qx "half big.txt" "$scratch/server.out"; }

case $case in
resume-changed | resume-bare | resume-lighttpd)
  if [ "$case" != resume-lighttpd ]; then
    printf 'big.txt hold %s\nbig.txt %s\n' "$scratch/gate" "$case" >"$rules"
  fi
  start online "bPause = true"
  wait_for_log "CacheTest: paused at " "$pid" || fail "the game did not pause its download ($wait_failure)"
  serve b
  if [ "$case" = resume-lighttpd ]; then
    wait_until -p "$server" serves b || fail "lighttpd did not serve the new version ($wait_failure)"
  fi
  : >"$scratch/gate"
  : >"$folder/resume.lua"
  finish
  grep -F "CacheTest: paused at" "$log" | sed 's/.*CacheTest: /online: /'
  expect_whole "online, the file changed while paused" "$b"
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
  start offline
  finish
  expect_whole "offline, the server gone" "$b"
  ;;
chunked-cut | unbounded-term)
  if [ "$case" = chunked-cut ]; then
    echo "big.txt chunked-cut" >"$rules"
    start online
    finish
    echo "online, the chunked answer cut: $(describe)"
  else
    echo "big.txt unbounded $scratch/gate" >"$rules"
    start online
    wait_until -p "$pid" held_half || fail "the server did not send the half of its answer ($wait_failure)"
    # The player has taken part of the half once it has written it.
    wait_until -p "$pid" entry_has_bytes || fail "no part of the answer reached the cache ($wait_failure)"
    kill -TERM "$pid"
    wait_for_end "$pid" "SIGTERM"
    pid=
    [ "$status" -eq 0 ] || fail "SIGTERM ended the player with status $status"
    echo "online, ended by SIGTERM in the middle of a body without a length"
  fi
  start offline
  finish
  expect_not_partial "offline, after the cut"
  # The server's answer is whole now, of the same file and validators.
  if [ "$case" = chunked-cut ]; then
    echo "big.txt chunked" >"$rules"
  else
    echo "big.txt unbounded $scratch/gate" >"$rules"
    : >"$scratch/gate"
  fi
  start online
  finish
  expect_whole "online, the answer whole" "$a"
  ;;
partial-whole)
  echo "big.txt cut" >"$rules"
  start online
  finish
  echo "online, the answer cut at its half: $(describe)"
  echo "big.txt partial-whole" >"$rules"
  start online
  finish
  grep "^request big.txt" "$scratch/server.out" | tail -n 1 | sed 's/^/the second run: /'
  expect_whole "online, 206 to a request without a range" "$a"
  ;;
esac
[ -z "$problems" ] || fail "runs served what they should not ($(printf "%s" "$problems" | wc -l)):"$'\n'"$problems"
echo "ok"
