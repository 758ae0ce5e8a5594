#!/usr/bin/env bash
# URLs that hold a password, given to the real player: a python3 server on 127.0.0.1 serves the
# sample pack, and a redirect to it whose Location is scheme-relative and holds a password. The
# pack given as http://player:PASSWORD..@127.0.0.1:PORT/pack.qmk loads, the password neither
# sent nor in the log nor on standard error, its lines showing "***"; the redirect is refused,
# its Location masked; a URL on the command line that names no pack, and a second one, are
# said on standard error masked.
# Usage: url_password_log_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
show_failure() {
  cat "$log" 2>/dev/null || true
  cat "$scratch/stderr" 2>/dev/null || true
}

make_sample_pack

# The server prints its port first, then each request's line and headers it got.
start_python_server "$pack" <<'EOF'
import http.server, sys
pack = open(sys.argv[1], 'rb').read()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print('request', self.requestline, dict(self.headers), flush=True)
        if self.path == '/pack.qmk':
            self.send_response(200)
            self.send_header('Content-Length', str(len(pack)))
            self.end_headers()
            self.wfile.write(pack)
        elif self.path == '/moved.qmk':
            self.send_response(302)
            port = self.server.server_address[1]
            self.send_header('Location', '//player:PASSWORD42@127.0.0.1:%d/pack.qmk' % port)
            self.send_header('Content-Length', '0')
            self.end_headers()
        else:
            self.send_error(404)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
EOF
at="***@127.0.0.1:$port"

# run ARGUMENTS...: the player with a fresh home; status, the log and standard error.
run() {
  rm -rf "$scratch/home" && mkdir -p "$scratch/home"
  status=0
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless "$@" 2>"$scratch/stderr" || status=$?
}
# no_password WORD: neither the log nor standard error holds WORD.
no_password() {
  local in_log in_stderr
  in_log=$(grep -c -- "$1" "$log" 2>/dev/null || true)
  in_stderr=$(grep -c -- "$1" "$scratch/stderr" || true)
  [ "${in_log:-0}" -eq 0 ] || fail "the log holds $1 in $in_log lines"
  [ "${in_stderr:-0}" -eq 0 ] || fail "standard error holds $1 in $in_stderr lines"
}

# The pack from a URL with a password: loaded, the password never sent.
fail_context="password in the pack's URL"
run --frames 300 "http://player:PASSWORD45@127.0.0.1:$port/pack.qmk"
[ "$status" -eq 0 ] || fail "exit status $status"
expect_in_order "Loading http://$at/pack.qmk" "http://$at/pack.qmk loaded" "Loading game 'QelSample'" \
  "Application Pack Path : " "SampleUser.onInit: scripts are running"
grep -qF "(from http://$at/pack.qmk)" "$log" || fail "the pack path's line does not name the masked URL"
no_password PASSWORD45
grep -q "PASSWORD45\|Authorization" "$scratch/server.out" && fail "the password went to the server"
grep -q "^request GET /pack.qmk " "$scratch/server.out" || fail "the pack was not asked for"

# A redirect to a scheme-relative Location with a password: refused, the Location masked.
fail_context="scheme-relative redirect with a password"
run --frames 30 "http://127.0.0.1:$port/moved.qmk"
[ "$status" -eq 0 ] || fail "exit status $status"
grep -qF "to '//$at/pack.qmk' is not followed: it holds user information" "$log" ||
  fail "no refusal of the redirect"
expect_in_order "http://127.0.0.1:$port/moved.qmk failed to load"
grep -q "Loading game" "$log" && fail "a game was loaded from the refused redirect"
no_password PASSWORD42
[ "$(grep -c '^request GET /pack.qmk ' "$scratch/server.out")" -eq 1 ] || fail "the redirect was followed"

# Standard error names URLs masked too: one that names no pack, and a second one.
fail_context="standard error"
run --frames 3 "http://player:PASSWORD46@127.0.0.1:$port/pack.zip"
grep -qF "'http://$at/pack.zip' is not an application pack" "$scratch/stderr" ||
  fail "no masked message for a URL that names no pack"
no_password PASSWORD46
run --frames 3 "http://127.0.0.1:$port/pack.qmk" "http://player:PASSWORD47@127.0.0.1:$port/pack.qmk"
[ "$status" -eq 2 ] || fail "exit status $status for two packs"
grep -qF "unexpected argument 'http://$at/pack.qmk'" "$scratch/stderr" || fail "no masked second argument"
no_password PASSWORD47
echo "ok"
