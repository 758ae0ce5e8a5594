#!/usr/bin/env bash
# The real player in an X11 window on a virtual X server of its own (Xvfb), clicked through
# real X events (xdotool): the sample's user AI logs the button and the pointer position of
# the press.
# Usage: sample_click_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"; exit 77; }
done
scratch=$(mktemp -d)
xvfb=
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/work/app/native"
cd "$scratch/work"
log=$scratch/home/QelClient.log

fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null || true; exit 1; }

source "$here/xvfb_support.sh"
start_xvfb

"$maker" "$sample" "$scratch/work/app/native/QelMain.qmk" >/dev/null || fail "the sample pack was not built"

HOME=$scratch/home "$player" &
pid=$!
id=$(wait_for_window)

# The window is 1024 x 600: the pixel (768, 150) is the view point (0.5, 0.5).
line="SampleUser.onMouseButtonDown 0 0.5 0.5"
for _ in $(seq 5); do
  xdotool mousemove --window "$id" 768 150 click 1
  for _ in $(seq 40); do
    grep -qF "] ... $line" "$log" && break 2
    sleep 0.05
  done
done
grep -qF "] ... $line" "$log" || fail "the click did not reach the user AI"
xdotool windowclose "$id"
status=0
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "sample click test passed"
