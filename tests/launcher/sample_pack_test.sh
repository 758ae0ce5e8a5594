#!/usr/bin/env bash
# Builds the sample pack with the project's tool, runs the real player on it headless with
# a frame limit and checks its exit status and the order of its log lines; signals, frame
# files that cannot be written, a display that cannot be opened and no EGL; then a missing, a
# corrupt and a cut pack each end the player cleanly with their log lines. The sample's user
# AI runs: its model registers and its onInit logs through the script package log; it moves
# the user into the scene "Sample", whose mover's AI logs its position every 100 frames.
# It also logs the game, its user count and the viewport size, also in an 800x480 run, and
# counts its runs in its saved environment: run 1, then run 2 with the same HOME; and it
# logs where it runs (system, release, GPU and screen size).
# Usage: sample_pack_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
kill_at_exit pid KILL
uri=file://$scratch/work/app/native/QelMain.qmk
# A test machine may have no sound card: OpenAL Soft plays to its null back end, so the
# sample's sound loads and the log holds no warning.
export ALSOFT_DRIVERS=null

# The line that tells where the sample runs: the system's name and release numbers as uname
# gives them, the GPU's renderer text and the screen's size.
read -r os_major os_minor os_bugfix <<<"$(uname -r | sed -E 's/^([0-9]+)[.]([0-9]+)[.]?([0-9]*).*/\1 \2 \3/')"
platform="SampleUser: $(uname -s) $os_major $os_minor ${os_bugfix:-0}"
expect_platform_line() {
  grep -q -E -- "\] \.\.\. $platform .+ $1 $2\$" "$log" || fail "no platform line for $1x$2"
}

run_player() {
  local status=0
  HOME=$scratch/home timeout "$wait_seconds" "$player" --headless "$@" || status=$?
  [ "$status" -ne 124 ] || fail "the player hung"
  return "$status"
}

make_sample_pack

run_player --frames 10 --save-frame "$scratch/last.tga" || fail "exit status $? on the sample pack"
expect_in_order "No Loading Pack" "Loading $uri" "$uri loaded" "Loading game 'QelSample'" \
  "Loaded game 'QelSample' in " "Application Pack Path : $scratch/work/app/native/ (from $uri)" \
  "Registered AIModel 'SampleUser'" "Created player 0" "SampleUser.onInit: scripts are running" \
  "SampleUser: run 1" "SampleUser: game QelSample, 1 user, viewport 1024x600" \
  "SampleUser: label Qel sample: set from Lua" \
  "Sent application message: onApplicationWillQuit to user: 0" "Destroyed player 0" \
  "Last frame saved to '$scratch/last.tga'" "Average FPS : "
expect_platform_line 1024 600
grep -q '\] XXX ' "$log" && fail "error lines in the log"
# The first run finds no saved environment yet: the only warning says so.
grep '\] !!! ' "$log" | grep -v '\] !!! Failed to load local player environment .*/SampleSave\.qms\.$' &&
  fail "warnings in the log"
# Frames were presented: the last one was saved, a 1024x600 true-colour TGA.
[ -f "$scratch/last.tga" ] || fail "no saved frame"
if command -v identify >/dev/null; then
  [ "$(identify -format '%w %h' "$scratch/last.tga")" = "1024 600" ] || fail "saved frame is no 1024x600 image"
  # The sample scene is drawn: the frame is not the black of an empty clear (its pixels are
  # checked by sample_frame_test.sh).
  [ "$(convert "$scratch/last.tga" -alpha off -format '%[max]' info:)" != 0 ] || fail "saved frame is black"
else
  [ "$(stat -c %s "$scratch/last.tga")" -ge $((18 + 1024 * 600 * 3)) ] || fail "saved frame too small"
fi

# The sample's user AI logs what it runs on: the game, its users and the view's size.
run_player --frames 3 --size 800x480 || fail "exit status $? at 800x480"
expect_in_order "SampleUser.onInit: scripts are running" "SampleUser: run 2" \
  "SampleUser: game QelSample, 1 user, viewport 800x480"
expect_platform_line 800 480
# The run counter lies in the game's own save folder below HOME; HOME itself holds no saves.
[ -s "$(game_folder "$pack")/Saves/SampleSave.qms" ] || fail "no saved environment in the game's folder"
[ -e "$scratch/home/Saves" ] && fail "a save folder shared by every game in HOME"

# The sample scene: loaded when the user AI asks for it, then the mover at x = 1, 2 and 3.
run_player --frames 320 || fail "exit status $? on 320 frames"
expect_in_order "Changing current user scene to : 'Sample'" "Scene 'Sample' loaded in " \
  "Scene 'Sample' reinitialized" "SampleMover: starting at 0, 0, 0" "SampleMover: at " "SampleMover: at " \
  "SampleMover: at "
grep -q '\] !!! ' "$log" && fail "warnings in the log"
positions=$(grep -o 'SampleMover: at [-0-9.e]*' "$log" | awk '{print $3}' | tr -d ',')
[ "$(echo "$positions" | wc -l)" -eq 3 ] || fail "not three position lines: $positions"
echo "$positions" | awk '{ if ((NR - $1) > 0.001 || ($1 - NR) > 0.001) exit 1 }' ||
  fail "the mover is not at x = 1, 2, 3: $positions"

# Asked to stop by a signal (Ctrl+C, kill, a closed terminal): status 0, the log whole, the
# last presented frame saved whole.
for signal in INT TERM HUP; do
  rm -f "$scratch/last.tga" "$log"
  # A job this shell starts in the background has SIGINT ignored, which the player keeps.
  HOME=$scratch/home env --default-signal=INT "$player" --headless --save-frame "$scratch/last.tga" &
  pid=$!
  # The mover logs its place every 100 frames: by then the game has run frames enough for a
  # rate, however loaded the machine is.
  wait_for_log "SampleMover: at " "$pid" || fail "the game did not run (SIG$signal; $wait_failure)"
  kill -s "$signal" "$pid"
  wait_for_end "$pid" "SIG$signal"
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$signal"
  expect_in_order "Created player 0" "Sent application message: onApplicationWillQuit to user: 0" \
    "Destroyed player 0" "Last frame saved to '$scratch/last.tga'" "Average FPS : "
  [ "$(stat -c %s "$scratch/last.tga" 2>/dev/null || echo 0)" -eq $((18 + 1024 * 600 * 4)) ] ||
    fail "no whole saved frame after SIG$signal"
done

# A frame file that cannot be written: the log says why before it closes, standard error
# says the same, and the status is not 0.
mkdir -p "$scratch/folder.tga"
targets=("$scratch/missing/last.tga" "$scratch/folder.tga")
if ! is_root; then
  mkdir -p "$scratch/read-only" && chmod 555 "$scratch/read-only"
  targets+=("$scratch/read-only/last.tga")
fi
for target in "${targets[@]}"; do
  status=0
  run_player --frames 3 --save-frame "$target" 2>"$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status for an unwritable frame file $target"
  grep -qF "Cannot save the last frame to '$target' (" "$scratch/err" || fail "no reason for $target: $(cat "$scratch/err")"
  # In the log, while it is still open: the game's last line comes after it.
  line=$(grep -n -F "] XXX Cannot save the last frame to '$target' (" "$log" | cut -d: -f1)
  [ -n "$line" ] || fail "no log line for $target"
  [[ "$(tail -n +"$line" "$log")" == *"] ... Average FPS : "* ]] || fail "the failure was not logged before the end"
done

# A display that cannot be opened: said on standard error; the window's EGL set-up fails
# there, the device says so and the player ends cleanly without a frame, with status 3 and
# the reason on standard error.
number=4711
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
rm -f "$scratch/last.tga"
status=0
DISPLAY=:$number HOME=$scratch/home timeout "$wait_seconds" "$player" --frames 3 --save-frame "$scratch/last.tga" \
  2>"$scratch/err" || status=$?
[ "$status" -eq 3 ] || fail "exit status $status with an unopenable display"
grep -qF "Cannot open the X display ':$number'" "$scratch/err" || fail "no message on standard error for the display: $(cat "$scratch/err")"
grep -qF "no window: the X display ':$number' cannot be opened" "$scratch/err" ||
  fail "no failure on standard error for the window: $(cat "$scratch/err")"
grep -q "] ... Destroyed player 0$\|Average FPS" "$log" && fail "a game ran without a window"
first=$(grep -n -F -m1 "] !!! eglInitialize failed" "$log" | cut -d: -f1 || true)
second=$(grep -n -F -m1 "] !!! Could not create 3D window" "$log" | cut -d: -f1 || true)
[ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] || fail "no EGL failure, then no window, in the log"
[ -f "$scratch/last.tga" ] && fail "a frame saved without a window"

# Headless, where Mesa's surfaceless display cannot be used (no EGL vendor library, no
# driver): nothing to draw into, said on standard error in one line (Mesa may add its own
# warnings and an empty line after them), the failing step in the log, status 3 and no game run.
mkdir -p "$scratch/no-drivers"
for case in "__EGL_VENDOR_LIBRARY_FILENAMES=$scratch/none.json:eglGetDisplay failed" \
  "LIBGL_DRIVERS_PATH=$scratch/no-drivers:eglInitialize failed"; do
  step=${case#*:}
  status=0
  env "${case%%:*}" HOME="$scratch/home" timeout "$wait_seconds" "$player" --headless --frames 3 2>"$scratch/err" || status=$?
  [ "$status" -eq 3 ] || fail "exit status $status headless without EGL (${case%%:*})"
  [ "$(grep -v -e "^libEGL " -e "^$" "$scratch/err")" = "$player: nothing to draw into: EGL cannot draw on Mesa's surfaceless display: $step" ] ||
    fail "standard error headless without EGL (${case%%:*}): $(cat "$scratch/err")"
  grep -q "] !!! $step$" "$log" || fail "the log does not say '$step'"
  grep -q "Loading game\|Average FPS" "$log" && fail "a game ran without EGL"
done

# A missing pack: logged, and the player ends at once.
rm "$pack"
run_player --frames 10 --save-frame "$scratch/none.tga" || fail "exit status $? without a pack"
expect_in_order "No Loading Pack" "Loading $uri" "$uri failed to load" \
  "No frame was presented: nothing saved to '$scratch/none.tga'"
grep -q "Average FPS" "$log" && fail "a frame rate without a frame"
grep -q "Loading game" "$log" && fail "a game was loaded without a pack"

# A corrupt pack and a pack cut short are refused the same way.
printf 'not a pack at all' > "$pack"
run_player --frames 10 || fail "exit status $? with a corrupt pack"
expect_in_order "Loading $uri" "$uri failed to load"
"$maker" "$sample" "$pack" >/dev/null
head -c 40 "$pack" > "$pack.cut" && mv "$pack.cut" "$pack"
run_player --frames 10 || fail "exit status $? with a cut pack"
expect_in_order "Loading $uri" "$uri failed to load"
grep -q "Loading game" "$log" && fail "a game was loaded from a cut pack"
echo "sample pack test passed"
