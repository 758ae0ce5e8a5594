#!/usr/bin/env bash
# A paused download resumed from the servers a user is most likely to try, on the real player:
# the sample pack, loaded over HTTP from each server, has its user AI download an 8 MiB file
# beside it with cache.addFile, pause it once a quarter has come, resume it 20 frames later
# and log the statuses it sees. The servers: lighttpd (where it is installed), python3's
# http.server (which answers every range with the whole file) and a small server that
# answers ranges with 206. Each run ends with the whole file in its cache entry and the
# script's status 1; with http.server the log says the body starts again and the script
# sees the status drop back to 0, with the others the rest comes by range.
# Usage: http_resume_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit server
# Each server's run has a HOME and a log of its own.
log=

# The pack and the file it downloads, served from one folder.
site=$scratch/site
mkdir -p "$site"
copy_sample "$scratch/sample"
python3 - "$scratch/sample/Sample.xml" <<'EOF'
import sys
path = sys.argv[1]
text = open(path).read()
anchor = 'this.nMusicFrame ( nFrame )\n'
assert anchor in text
script = '''local nStep = this.nResumeStep ( )
if nFrame == 3 then
    cache.addFile ( "big.bin", "big.bin" )
    this.nResumeStep ( 1 )
    log.message ( "ResumeTest: download started" )
elseif nStep == 1 then
    local nStatus = cache.getFileStatus ( "big.bin" )
    if math.max ( nStatus, 0.25 ) == nStatus and nStatus ~= 1 then
        cache.pauseFileReceiving ( "big.bin" )
        this.nResumeStep ( 2 )
        log.message ( "ResumeTest: paused at ", nStatus )
    elseif math.min ( nStatus, 0 ) ~= 0 or nStatus == 1 then
        log.message ( "ResumeTest: status ", nStatus, " before any pause" )
        this.nResumeStep ( 9 )
        application.quit ( )
    end
elseif nStep == 2 then
    local nWait = this.nResumeWait ( ) + 1
    this.nResumeWait ( nWait )
    if nWait == 20 then
        local nStatus = cache.getFileStatus ( "big.bin" )
        log.message ( "ResumeTest: still ", nStatus, " after 20 paused frames" )
        this.nResumeLowest ( nStatus )
        cache.resumeFileReceiving ( "big.bin" )
        this.nResumeStep ( 3 )
    end
elseif nStep == 3 then
    local nStatus = cache.getFileStatus ( "big.bin" )
    this.nResumeLowest ( math.min ( nStatus, this.nResumeLowest ( ) ) )
    if nStatus == 1 or math.min ( nStatus, 0 ) ~= 0 then
        log.message ( "ResumeTest: status ", nStatus, ", lowest after the resume ", this.nResumeLowest ( ) )
        this.nResumeStep ( 9 )
        application.quit ( )
    end
end
'''
# The sample tool takes a handler's text as it stands in the XML: comparisons go through
# math.min and math.max, without the characters XML escapes.
text = text.replace(anchor, anchor + script, 1)
variables = '        <Variable name="nMusicFrame"/>\n'
assert variables in text
text = text.replace(variables, variables + ''.join(
    '        <Variable name="%s"/>\n' % name for name in ('nResumeStep', 'nResumeWait', 'nResumeLowest')), 1)
open(path, 'w').write(text)
EOF
make_sample_pack "$scratch/sample" "$site/QelMain.qmk"
head -c $((8 * 1024 * 1024)) /dev/urandom >"$site/big.bin"

free_port() {
  python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
# takes_connections PORT: true when a connection to PORT on 127.0.0.1 is accepted.
takes_connections() {
  python3 -c "import socket, sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 0.2)" "$1" 2>/dev/null
}

# A server of files that answers "Range: bytes=N-" with 206 and the rest, in HTTP/1.0.
cat >"$scratch/ranges.py" <<'EOF'
import http.server, os, re, sys, zlib
root, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.join(root, os.path.basename(self.path))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, 'rb').read()
        asked = re.fullmatch(r'bytes=(\d+)-', self.headers.get('Range', '') or '')
        if asked and int(asked.group(1)) < len(data):
            first = int(asked.group(1))
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (first, len(data) - 1, len(data)))
            data = data[first:]
        else:
            self.send_response(200)
        # The version of the file its bytes are: a rest is joined only to a body of the version
        # the first answer named.
        self.send_header('ETag', '"%08x"' % zlib.crc32(open(path, 'rb').read()))
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
EOF

run() {
  local name=$1 port=$2 restarts=$3
  local home=$scratch/home-$name
  mkdir -p "$home" "$scratch/work-$name"
  log=$home/QelClient.log
  wait_until -p "$server" takes_connections "$port" || fail "$name did not start ($wait_failure)"
  local url=http://127.0.0.1:$port/QelMain.qmk
  local status=0
  (cd "$scratch/work-$name" && HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3000 "$url" \
    >"$scratch/out-$name" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  grep -F "ResumeTest:" "$log" | sed "s/^/$name: /"
  local paused still final
  paused=$(sed -n 's/.*ResumeTest: paused at \([0-9.e-]*\)$/\1/p' "$log")
  still=$(sed -n 's/.*ResumeTest: still \([0-9.e-]*\) after 20 paused frames$/\1/p' "$log")
  final=$(sed -n 's/.*ResumeTest: status \([0-9.e-]*\), lowest after the resume \([0-9.e-]*\)$/\1 \2/p' "$log")
  [ -n "$paused" ] || fail "$name: no pause"
  [ "$still" = "$paused" ] || fail "$name: the status moved while paused ($paused, then $still)"
  [ "${final% *}" = 1 ] || fail "$name: the download did not end whole ($final)"
  local lowest=${final#* }
  local again="status 200 answers the request for the rest from byte "
  if [ "$restarts" = 1 ]; then
    [ "$lowest" = 0 ] || fail "$name: the progress did not start again (lowest $lowest)"
    grep -qF "$again" "$log" || fail "$name: the log does not say the body starts again"
  else
    [ "$lowest" = "$paused" ] || fail "$name: the progress went back (lowest $lowest, paused at $paused)"
    grep -qF "$again" "$log" && fail "$name: the body started again"
  fi
  grep -F "$again" "$log" | sed "s/^/$name: /" || true
  grep -F '] !!! ' "$log" | grep -F 'big.bin' && fail "$name: a warning about the download"
  # The entry file: "QMC2", the day, the header length (u16 at offset 8), the header, then
  # the file's bytes.
  [ -n "$(cached_files "$home" "$site/big.bin")" ] || fail "$name: no cache entry file holds the whole file"
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}

port=$(free_port)
python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
server=$!
run http.server "$port" 1

port=$(free_port)
python3 "$scratch/ranges.py" "$site" "$port" >/dev/null 2>&1 &
server=$!
run 206-server "$port" 0

if command -v lighttpd >/dev/null 2>&1 || [ -x /usr/sbin/lighttpd ]; then
  port=$(free_port)
  # Files get a content type, as in Debian's own configuration, and with it their ETag and
  # Last-Modified: the resume's range is of the version they name.
  printf 'server.document-root = "%s"\nserver.bind = "127.0.0.1"\nserver.port = %s\nserver.errorlog = "%s"\n%s\n' \
    "$site" "$port" "$scratch/lighttpd.log" 'mimetype.assign = ("" => "application/octet-stream")' \
    >"$scratch/lighttpd.conf"
  "$(command -v lighttpd || echo /usr/sbin/lighttpd)" -D -f "$scratch/lighttpd.conf" >/dev/null 2>&1 &
  server=$!
  run lighttpd "$port" 0
else
  echo "lighttpd is not installed (scripts/install-deps.sh installs it): its run is left out"
fi
echo "ok"
