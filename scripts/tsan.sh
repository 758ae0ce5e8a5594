#!/usr/bin/env bash
# Builds with ThreadSanitizer (optimised with debug information, QEL_TSAN) and runs the
# suites whose code runs threads (the file manager and the decoder threads in the core
# suite, cache and HTTP transfers, the client engine, movies, video, sound, the network and
# its binary protocol, particle and ocean updaters), then the sample game in the player,
# headless, from its folder and over HTTP. Reports inside OpenAL Soft and Mesa are
# suppressed (scripts/tsan.supp); any other report fails the run, as does a failing test.
# At the end it gives the time taken, the suites and tests run and the reports found.
# Usage: scripts/tsan.sh [build folder]
# Environment: JOBS (build and test jobs, all cores by default), FRAMES (frames of each
# player run, 300 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/tsan}
jobs=${JOBS:-$(nproc)}
frames=${FRAMES:-300}
suites=(QelCoreTests QelCacheTests QelHTTPTests QelClientEngineTests QelMovieTests QelVideoTests
  QelSoundTests QelSoundOutputTests QelNetworkTests QelQMBINTests QelGraphicsTests QelSceneTests)
start=$(date +%s)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_TSAN=ON -DQEL_SANITIZE=OFF \
  -DQEL_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${suites[@]}" qel-player sample-pack

# Every report goes to a file of its own (one per process) in tsan-reports/ of the build.
reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp log_path=$reports/report second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0

labels=$(IFS='|'; echo "^(${suites[*]})\$")
ctest_log=$build/tsan-ctest.log
(cd "$build" && ctest -L "$labels" -j"$jobs" --output-on-failure) 2>&1 | tee "$ctest_log" || true
grep -q '^100% tests passed' "$ctest_log" || status=1

# The player, from the sample's folder and from a local HTTP server, for FRAMES frames each.
player() {
  local what=$1
  shift
  echo "Player ($what): $frames frames, headless"
  if ! (cd "$root" && "$build/launcher/qel-player" --headless --frames "$frames" \
    --save-sound "$build/tsan-$what.wav" "$@"); then
    echo "The player failed ($what)" >&2
    status=1
  fi
}
player local
port_file=$build/tsan-http-port
rm -f "$port_file"
python3 - "$root/app/native" "$port_file" <<'EOF' &
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2], "w") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
EOF
server=$!
for _ in $(seq 100); do
  [ -s "$port_file" ] && break
  sleep 0.1
done
if [ -s "$port_file" ]; then
  player http "http://127.0.0.1:$(cat "$port_file")/QelMain.qmk"
else
  echo "The HTTP server for the sample did not start" >&2
  status=1
fi
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true

found=$(cat "$reports"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
echo
echo "ThreadSanitizer run: $(($(date +%s) - start)) s; ${#suites[@]} test binaries" \
  "($(grep -o '[0-9]*% tests passed.*' "$ctest_log" || echo 'no CTest summary'))," \
  "2 player runs of $frames frames; $found reports outside the suppressions"
if [ "$found" -ne 0 ]; then
  echo "Reports: $reports" >&2
  grep -h -A3 '^WARNING: ThreadSanitizer' "$reports"/report.* | head -n 60 >&2
  status=1
fi
exit "$status"
