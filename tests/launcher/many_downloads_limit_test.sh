#!/usr/bin/env bash
# A game that adds 2,000 small files one a frame, under the usual limit of 1,024 open
# descriptors, on the real player. The game (the sample, its pack local) adds file N at its
# N-th frame from python3's http.server, and reads and removes each file once its status
# settles, in order; at the end it logs how many it read whole and how many failed. A
# download holds descriptors only until its body is renamed into the cache, which follows its
# end at once whatever the game asks: none of the 2,000 fails, and standard error says
# nothing of descriptors.
# Usage: many_downloads_limit_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
require_tools prlimit
make_scratch
export ALSOFT_DRIVERS=null
count=2000
size=2000
site=$scratch/site
mkdir -p "$site"
show_failure() {
  sort "$scratch/err" 2>/dev/null | uniq -c | sort -rn | head -n 20 || true
  grep "CacheTest" "$log" 2>/dev/null | tail -n 20 || true
}
head -c "$size" /dev/zero | tr '\0' 'x' >"$site/f.txt"
start_file_server "$site"

# File N is f.txt asked with "?N", under the name fNNNN.txt. nDone counts the files settled,
# nRead those read whole.
copy_quiet_sample "$scratch/game" "local nAdded = nFrame - 2
if nAdded == 1 then log.message ( \"CacheTest: running\" ) end
if nAdded == math.max ( 1, math.min ( nAdded, $count ) ) then
    cache.addFile ( string.format ( \"f%04d.txt\", nAdded ), \"http://127.0.0.1:$port/f.txt?\" .. nAdded )
end
local nDone = this.nDone ( )
local bSettled = true
while bSettled and nDone ~= math.max ( 0, math.min ( nAdded, $count ) ) do
    local sName = string.format ( \"f%04d.txt\", nDone + 1 )
    local nStatus = cache.getFileStatus ( sName )
    bSettled = nStatus == 1 or math.min ( nStatus, 0 ) ~= 0
    if nStatus == 1 then
        if string.getLength ( cache.getFileContentAsString ( sName ) ) == $size then this.nRead ( this.nRead ( ) + 1 ) end
        cache.removeFile ( sName )
    elseif bSettled then
        log.message ( \"CacheTest: \", sName, \" status \", nStatus )
    end
    if bSettled then nDone = nDone + 1 end
end
this.nDone ( nDone )
if nDone == $count then
    log.message ( \"CacheTest: done, \", this.nRead ( ), \" read whole\" )
    application.quit ( )
end"
python3 - "$scratch/game/Sample.xml" <<'EOF' || fail "the sample could not be changed"
import sys
path = sys.argv[1]
text = open(path).read()
variable = '<Variable name="nMusicFrame"/>'
assert variable in text
text = text.replace(variable, variable + '<Variable name="nDone"/><Variable name="nRead"/>', 1)
open(path, 'w').write(text)
EOF
make_sample_pack "$scratch/game"

status=0
HOME=$scratch/home timeout "$wait_seconds" prlimit --nofile=1024:1024 "$player" --headless --size 160x120 \
  >/dev/null 2>"$scratch/err" || status=$?
grep -q "CacheTest: running" "$log" || fail "the game did not run (exit status $status)"
read_whole=$(sed -n 's/.*CacheTest: done, \([0-9]*\) read whole$/\1/p' "$log")
failed=$(grep -c "CacheTest: f[0-9]*\.txt status" "$log" || true)
echo "$count files one a frame under 1,024 descriptors: ${read_whole:-?} read whole, $failed failed, exit status $status"
[ "$status" -eq 0 ] || fail "the run ended with status $status"
[ "${read_whole:-0}" -eq "$count" ] || fail "the game read ${read_whole:-none} of the $count files whole"
! grep -q "Too many open files" "$scratch/err" || fail "descriptors ran out: $(grep -c "Too many open files" "$scratch/err") lines"
echo "ok"
