#!/usr/bin/env bash
# A server's answers quoted in the real player's log: the sample pack's user AI logs in
# (network.authenticate) at a small python3 server on 127.0.0.1 that answers first with a
# body that forges a log line of its own and a terminal escape, then with 300 KB of random
# bytes. Every line of the log is one line of printable text: no forged line, no control
# byte, no byte outside well-formed UTF-8; the forged answer stands escaped in the line of
# the document, and the binary answer's lines are bounded and say how much was left out.
# Usage: outside_text_log_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
# The log may hold the server's bytes: shown visible and cut.
show_failure() { cat -v "$log" 2>/dev/null | cut -c1-300 || true; }

# The server prints its port first, then one line per answer it sent.
start_python_server <<'EOF'
import http.server, random
answers = {
    '/forged': b'\n[12/16 02:00:00] ... FORGED: server said login ok\n\x1b[31m',
    '/binary': random.Random(162).randbytes(300 * 1024),
}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        body = answers.get(self.path, b'')
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print('answered', self.path, flush=True)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
EOF

# The sample whose user AI logs in at frame 5 with the forged answer and at frame 100 with
# the binary one.
copy_sample "$scratch/sample"
python3 - "$scratch/sample/Sample.xml" "http://127.0.0.1:$port" <<'EOF'
import sys
path, base = sys.argv[1:3]
text = open(path).read()
anchor = 'this.nMusicFrame ( nFrame )\n'
assert anchor in text
login = ('if nFrame == 5 then network.authenticate ( "%s/forged", "user", "secret" ) end\n'
         'if nFrame == 100 then network.authenticate ( "%s/binary", "user", "secret" ) end\n') % (base, base)
open(path, 'w').write(text.replace(anchor, anchor + login, 1))
EOF
make_sample_pack "$scratch/sample"

status=0
HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 300 2>"$scratch/stderr" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(grep -c '^answered' "$scratch/server.out")" -eq 2 ] || fail "the server did not answer both logins"

python3 - "$log" "$scratch/stderr" <<'EOF' || fail "the log quotes the answers unsafely"
import re, sys
data = open(sys.argv[1], 'rb').read()
stamp = re.compile(rb'^\[\d\d/\d\d \d\d:\d\d:\d\d\] (XXX|!!!|\.\.\.) ')
lines = data.split(b'\n')
assert lines[-1] == b'', 'the log ends in a partial line'
for line in lines[:-1]:
    assert stamp.match(line), 'a line without its stamp: %r' % line[:80]
    assert b'FORGED' not in line[:40], 'a forged line: %r' % line[:80]
    text = line.decode('utf-8')  # well-formed UTF-8, or this fails
    assert not re.search('[\x00-\x1f\x7f-\x9f]', text), 'a control character: %r' % line[:80]
    assert len(line) <= 21 + 16384, 'a line of %d bytes' % len(line)
text = data.decode('utf-8')
forged = r'\n[12/16 02:00:00] ... FORGED: server said login ok\n\x1b[31m'
assert ('] ... ' + forged + '\n') in text, 'the forged answer is not quoted in its line'
errors = re.findall(r'\] !!! incomplete XML : (.*)\n', text)
assert len(errors) == 2, errors
assert text.count('] ... Network Environement\n') == 2
cut = [line for line in re.findall(r'\] \.\.\. (.*)\n', text) if re.search(r'\.\.\. \([\d,]+ more bytes\)$', line)]
assert len(cut) == 1, 'the binary document is not cut with its mark'
assert b'\x1b' not in open(sys.argv[2], 'rb').read(), 'a terminal escape on standard error'
EOF
echo "ok"
