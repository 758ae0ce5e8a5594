#!/usr/bin/env bash
# What another user puts at the saves' name in a game's folder that the user made writable by
# others (G mode 0777, the user's choice) is not the user's save, on the real player. User
# nobody (uid 65534):
# a. moves G/Saves aside and puts a folder of its own there, holding a save of its own (a count
#    of 1000);
# b. moves G/Saves aside and puts a link of its own there, Saves -> . (it stays in G).
# Each run goes on without a save (run 1), neither reads nor writes the save, and says so on
# standard error and in the log, as for a save that could not be read; nobody's save is as it
# was and nothing is written into G itself; once the user's folder is back, the next run goes
# on from the user's count. Before, (a) loaded nobody's save (run 1001) and wrote there, and
# (b) started from nothing without a word and wrote G/SampleSave.qms, which no run reads.
# Only root can act as another user: skipped without root.
# Usage: others_saves_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
is_root || skip "only root can act as another user in the game's folder"
make_scratch
prepare_nobody || skip "$nobody_missing"
export ALSOFT_DRIVERS=null
home=$scratch/home
make_sample_pack
folder=$(game_folder "$pack")
saves=$folder/Saves
save=$saves/SampleSave.qms
show_failure() {
  cat "$scratch/err" 2>/dev/null || true
  cat "$log" 2>/dev/null || true
}

run() {
  local status=0
  HOME=$home timeout "$wait_seconds" "$player" --headless --frames 3 "$pack" >/dev/null 2>"$scratch/err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}
run_count() { grep -o "SampleUser: run [0-9]*" "$log" | head -n 1 || true; }

run
run
[ "$(run_count)" = "SampleUser: run 2" ] || fail "the user's runs did not count to 2: '$(run_count)'"
chmod 0777 "$folder"
# nobody's save: the user's own save, its count set to 1000, written by nobody.
python3 - "$save" "$scratch/theirs.qms" <<'PY' || fail "nobody's save could not be made"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
body = bytearray(zlib.decompress(data[5:]))
at = body.index(b'runs\0') + 6
struct.pack_into('<f', body, at, 1000.0)
open(sys.argv[2], 'wb').write(bytes([2]) + struct.pack('<I', len(body)) + zlib.compress(bytes(body)))
PY
chown 65534:65534 "$scratch/theirs.qms"
user_save=$(sha256sum <"$save")

for case in "a|its own folder with its own save" "b|its own link Saves -> ."; do
  way=${case%%|*}
  fail_context="$way: ${case#*|}"
  as_nobody mv "$saves" "$folder/Saves.aside" || fail "nobody could not move the saves aside"
  if [ "$way" = a ]; then
    as_nobody mkdir "$saves"
    as_nobody cp "$scratch/theirs.qms" "$save"
    reason="it lies in a folder of another user"
  else
    as_nobody ln -s . "$saves"
    reason="it leads through '$saves', a link of another user: the user's own files are reached through the user's own links only"
  fi
  theirs_before=$( (cd "$folder" && find . -path ./Saves.aside -prune -o -type f -print0 | sort -z | xargs -0r sha256sum) )
  rm -f "$log"
  run
  [ "$(run_count)" = "SampleUser: run 1" ] || fail "the run did not go on without a save: '$(run_count)'"
  grep -qF "Cannot read the saved environment '$save' ($reason): it is not written in this run" "$scratch/err" ||
    fail "standard error does not say why the save is not read: $(cat "$scratch/err")"
  grep -qF "] !!! Cannot read local player environment $save ($reason): it is not written in this run." "$log" ||
    fail "the log does not say why the save is not read"
  grep -qF "] !!! Local player environment $save not written: it could not be read in this run." "$log" ||
    fail "the log does not say that the save is not written"
  theirs_after=$( (cd "$folder" && find . -path ./Saves.aside -prune -o -type f -print0 | sort -z | xargs -0r sha256sum) )
  [ "$theirs_before" = "$theirs_after" ] ||
    fail "the game's folder changed: $(diff <(echo "$theirs_before") <(echo "$theirs_after") | tr '\n' ' ')"
  [ ! -e "$folder/SampleSave.qms" ] || fail "a save was written into the game's folder itself"
  # The user's folder back: the next run goes on from the user's count.
  as_nobody rm -rf "$saves"
  as_nobody mv "$folder/Saves.aside" "$saves"
  [ "$(sha256sum <"$save")" = "$user_save" ] || fail "the user's save changed"
  echo "$way: run 1, neither read nor written, said"
done
fail_context=
run
[ "$(run_count)" = "SampleUser: run 3" ] || fail "the user's save did not count on: '$(run_count)'"
echo "ok"
