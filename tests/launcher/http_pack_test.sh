#!/usr/bin/env bash
# The sample over HTTP as docs/player.md runs it: python3's http.server serves the folder of the sample pack on a
# free port of 127.0.0.1 and the real player starts from the pack's URL. The log shows the
# source page, the download and the game as from the local pack; the cache holds the
# pack's entry file, whose data after its header is the pack.
# Usage: http_pack_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch

make_sample_pack

start_file_server "$scratch/work/app/native"
url=http://127.0.0.1:$port/QelMain.qmk

status=0
HOME=$scratch/home timeout "$wait_seconds" "$player" --headless --frames 300 --save-frame "$scratch/last.tga" "$url" ||
  status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
expect_in_order "change Source Page to http://127.0.0.1:$port/ " "Loading $url" "$url loaded" \
  "Loading game 'QelSample'" "Application Pack Path : " "Registered AIModel 'SampleUser'" \
  "SampleUser.onInit: scripts are running" "Last frame saved to '$scratch/last.tga'"
grep -q '\] XXX ' "$log" && fail "error lines in the log"
[ -f "$scratch/last.tga" ] || fail "no saved frame"

# The pack's entry file: "QMC2", the day, the header length (u16 at offset 8), the header,
# then the pack's bytes.
[ -n "$(cached_files "$scratch/home" "$pack")" ] || fail "no cache entry file holds the pack"
echo "ok"
