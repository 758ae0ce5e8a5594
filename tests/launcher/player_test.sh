#!/usr/bin/env bash
# Starts the real player headless with a frame limit in a scratch directory and checks its
# exit status and its log. Usage: player_test.sh path/to/qel-player
set -euo pipefail
player=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work"
cd "$scratch/work"

fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null || true; exit 1; }

# With HOME set: the log lies in HOME and the player ends cleanly without a pack.
log=$scratch/home/QelClient.log
echo "stale line" > "$log"
HOME=$scratch/home "$player" --headless --frames 3 || fail "exit status $?"
[ -f "$log" ] || fail "no log in HOME"
grep -q "stale line" "$log" && fail "log not truncated"
line='^\[[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\] \.\.\. '
for text in "QelKernel initialized (memory used: [0-9]*, main thread ID: 0x[0-9a-f]*)$" \
            "Processor 0 :$" "Processor Type : N/A$" "Processor Speed : N/A$" \
            "Display Settings : N/A$" "OSVersion : N/A$" "Plugin Version release : 2.1.9.8$" \
            "No Loading Pack$"; do
  grep -q "$line$text" "$log" || fail "missing line: $text"
done
grep -q '\] XXX ' "$log" && fail "error lines in the log"

# "QelClient.cfg" in the working directory makes it the data directory.
touch QelClient.cfg
HOME=$scratch/home "$player" --headless || fail "exit status $? with QelClient.cfg"
[ -f "$scratch/work/QelClient.log" ] || fail "no log beside QelClient.cfg"
rm QelClient.cfg "$scratch/work/QelClient.log"

# Without HOME the working directory serves, never the file system root.
env -u HOME "$player" --headless || fail "exit status $? without HOME"
[ -f "$scratch/work/QelClient.log" ] || fail "no log in the working directory without HOME"

# A malformed command line is refused before anything starts.
if HOME=$scratch/home "$player" --frames 0 2>/dev/null; then fail "accepted --frames 0"; fi
echo "player test passed"
