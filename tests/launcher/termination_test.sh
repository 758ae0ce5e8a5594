#!/usr/bin/env bash
# Termination requests while the pack has not arrived: the real player starts on the URL of
# a listener on 127.0.0.1 that accepts and never answers, or that trickles its answer one
# byte a second. While it waits it uses next to no processor time, and SIGTERM, SIGINT or
# SIGHUP ends it with status 0.
# Usage: termination_test.sh path/to/qel-player
set -euo pipefail
player=$1
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit server
kill_at_exit pid KILL

# A bound generous enough for a loaded machine and the sanitizer build: processor time while
# waiting, in clock ticks over the measured seconds (a loaded machine gives the player less,
# never more). The end after the signal has wait_for_end's bound: a player that does not
# take the signal waits for the trickle for ever, and for the silent listener until its
# request times out, which its log would say.
measure_seconds=2
ticks_per_second=$(getconf CLK_TCK)
max_wait_ticks=$((ticks_per_second * measure_seconds / 10))

# The listener prints its port, then a line for each connection it accepts. "silent" holds
# each connection open without a byte; "trickle" reads the request and sends the answer's
# header and an endless body one byte a second.
cat >"$scratch/listener.py" <<'EOF'
import socket, sys, threading, time
mode = sys.argv[1]
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
held = []
def serve(connection):
    if mode == 'silent':
        held.append(connection)
        return
    try:
        connection.recv(65536)
        for byte in b'HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n' + b'x' * 1000000:
            connection.send(bytes([byte]))
            time.sleep(1)
    except OSError:
        pass
while True:
    connection, _ = listener.accept()
    print('accepted', flush=True)
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
EOF

# User and system time of the player so far, in clock ticks (fields 14 and 15 of its stat,
# counted after the command's closing parenthesis).
cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

for case in silent:TERM silent:INT trickle:HUP trickle:TERM; do
  mode=${case%%:*}
  signal=${case##*:}
  # A file of its own: the shell makes it in the background, after the loop below may look.
  out=$scratch/listener-$mode-$signal.out
  rm -f "$log"
  python3 -u "$scratch/listener.py" "$mode" >"$out" &
  server=$!
  wait_until -p "$server" test -s "$out" || fail "the listener gave no port ($wait_failure)"
  port=$(head -n 1 "$out")
  url=http://127.0.0.1:$port/QelMain.qmk

  # A job this shell starts in the background has SIGINT ignored, which the player keeps.
  HOME=$scratch/home env --default-signal=INT "$player" --headless "$url" &
  pid=$!
  wait_until -p "$pid" grep -q accepted "$out" || fail "the player did not connect ($mode; $wait_failure)"

  before=$(cpu_ticks)
  sleep "$measure_seconds"
  used=$(($(cpu_ticks) - before))
  echo "$mode: $used of $((ticks_per_second * measure_seconds)) clock ticks while waiting"
  [ "$used" -le "$max_wait_ticks" ] ||
    fail "the player used $used clock ticks in ${measure_seconds}s while waiting ($mode; at most $max_wait_ticks)"

  sent=$(now_ms)
  kill -s "$signal" "$pid"
  wait_for_end "$pid" "SIG$signal ($mode)"
  echo "$mode: ended $(($(now_ms) - sent))ms after SIG$signal"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$signal ($mode)"
  grep -q -F "] ... change Source Page to http://127.0.0.1:$port/" "$log" || fail "no download logged ($mode)"
  grep -q -F "$url loaded" "$log" && fail "a pack loaded from a listener that sent none ($mode)"
  grep -F "$url" "$log" | grep "failed\|timeout" >/dev/null && fail "the request ended, not the signal ($mode)"
  grep -q '\] XXX ' "$log" && fail "error lines in the log ($mode)"

  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
done
echo "ok"
