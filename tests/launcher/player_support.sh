# The set-up the player's shell tests share, sourced by them after `set -euo pipefail`:
#   source "$(dirname "$0")/player_support.sh"
# The tests name their arguments player (the command qel-player), maker (the pack maker) and
# sample (the sample's folder), where they take them; the functions below use those names.

# The folder of the tests and of their own files (this file's).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ---- Failures and skips ----

# fail MESSAGE: "FAIL: MESSAGE" (with fail_context in brackets after FAIL when it is set),
# then what show_failure shows, and the test ends with status 1.
fail() {
  echo "FAIL${fail_context:+ ($fail_context)}: $*"
  show_failure || true
  exit 1
}
# What a failure shows after its line: the player's log, where the test has one. A test
# redefines it to show something else.
show_failure() { [ -z "${log:-}" ] || cat "$log" 2>/dev/null || true; }

# skip MESSAGE: "SKIP: MESSAGE", and the test ends with status 77 (SKIP_RETURN_CODE).
skip() {
  echo "SKIP: $*"
  exit 77
}
# require_tools TOOL...: skips the test when one of the commands is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
  done
}

# ---- The scratch folder ----

cleanup_steps=()
support_shell=$BASHPID
# at_exit COMMAND: the text COMMAND is run (eval) when the test ends, before its scratch
# folder is removed; later steps run first.
at_exit() { cleanup_steps+=("$1"); }
# kill_at_exit VARIABLE [SIGNAL]: when the test ends, the process whose id VARIABLE then holds
# (if any) gets SIGNAL (TERM by default). VARIABLE is set empty if it is not set.
kill_at_exit() {
  [ -n "${!1+set}" ] || printf -v "$1" ''
  at_exit "[ -z \"\${$1:-}\" ] || kill -${2:-TERM} \"\$$1\" 2>/dev/null || true"
}
# The end of the test: its clean-up steps, then the scratch folder goes, whatever a step of
# the test left read-only in it. Only the test's own shell does this, never a subshell that
# inherited the trap.
end_test() {
  [ "$BASHPID" = "$support_shell" ] || return 0
  local i
  for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do
    eval "${cleanup_steps[i]}" || true
  done
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
# make_scratch: the test's scratch folder (scratch, removed at the end with at_exit's steps),
# with home (the HOME of the player's runs; log, its log) and work/app/native (where pack, the
# player's default pack, lies). The test goes on in work.
make_scratch() {
  scratch=$(mktemp -d)
  trap end_test EXIT
  mkdir -p "$scratch/home" "$scratch/work/app/native"
  # A sound server's client library (OpenAL Soft's PulseAudio driver) keeps its runtime
  # folder under XDG_RUNTIME_DIR; without one, each run on a new HOME makes a /tmp/pulse-*
  # folder that nothing removes.
  mkdir -m 700 "$scratch/runtime"
  export XDG_RUNTIME_DIR=$scratch/runtime
  cd "$scratch/work"
  log=$scratch/home/QelClient.log
  pack=$scratch/work/app/native/QelMain.qmk
}

# ---- The sample ----

# copy_sample FOLDER: a copy of the sample in FOLDER, to change before its pack is built.
copy_sample() {
  mkdir -p "$1"
  cp -R "$sample"/. "$1"/
}
# copy_sample_running FOLDER CODE [QUIT_CODE]: a copy of the sample in FOLDER whose user AI
# runs CODE every frame (nFrame is the frame's number) and, given QUIT_CODE, runs that in
# onApplicationWillQuit. Both go into the XML text as they are: no '<' and no '&'.
copy_sample_running() {
  copy_sample "$1"
  python3 - "$1/Sample.xml" "$2" "${3:-}" <<'PY' || fail "the sample could not be changed"
import sys
path, code, quit = sys.argv[1:4]
assert '<' not in code + quit and '&' not in code + quit
text = open(path).read()
anchor = 'this.nMusicFrame ( nFrame )\n'
assert anchor in text
text = text.replace(anchor, anchor + code + '\n', 1)
if quit:
    handlers = '    <UserAI name="SampleUser">\n'
    assert handlers in text
    text = text.replace(handlers, handlers + '        <Handler name="onApplicationWillQuit">' + quit + '</Handler>\n', 1)
open(path, 'w').write(text)
PY
}
# copy_quiet_sample FOLDER CODE: a copy of the sample in FOLDER without its terrain, sounds
# and music (a small, silent game), whose user AI runs CODE every frame (nFrame is the
# frame's number), a frame every 1/60 s.
copy_quiet_sample() {
  copy_sample "$1"
  python3 - "$1/Sample.xml" "$2" <<'PY' || fail "the sample could not be changed"
import re, sys
path, code = sys.argv[1:3]
text = open(path).read()
text = re.sub(r'<Terrain.*?</Terrain>\n', '', text, flags=re.S)
text = re.sub(r'<SoundBank.*?</SoundBank>\n', '', text, flags=re.S)
text = re.sub(r'.*<(Sound|Music) name=.*\n', '', text)
text = text.replace('soundBank="SampleSounds" ', '')
text = text.replace('sound.play ( this.getObject ( ), 0, 1, false, 1 )', '')
text = text.replace('music.play ( user.getScene ( this.getUser ( ) ), 0, 0.5 )', '')
anchor = 'this.nMusicFrame ( nFrame )\n'
assert anchor in text
text = text.replace(anchor, anchor + 'if nFrame == 2 then application.setMinFrameTime ( 1 / 60 ) end\n' + code + '\n', 1)
open(path, 'w').write(text)
PY
}
# make_sample_pack [FOLDER [PACK]]: the pack maker builds the sample in FOLDER (the sample
# by default) into PACK (pack by default).
make_sample_pack() {
  "$maker" "${1:-$sample}" "${2:-$pack}" >/dev/null || fail "the sample pack was not built"
}

# game_folder URL [NAME [DATA]]: the folder of the game NAME (QelSample by default) from the
# pack at URL, below the data folder DATA (home by default): where its Saves and Cache lie.
game_folder() { python3 "$here/game_folder.py" "${3:-$scratch/home}" "$1" "${2:-QelSample}"; }

# ---- Waiting ----

# The most a wait on the player, or on a server or display the test starts, lasts (seconds of
# real time): what takes a second on a quiet machine can take a minute on one loaded many
# times over, in the sanitizer build the more. A wait ends as soon as what it waits for holds:
# only a test that fails waits this long.
wait_seconds=300

# wait_until [-t SECONDS] [-p PROCESS] COMMAND...: runs COMMAND every 50 ms until it succeeds;
# false when it did not within SECONDS (wait_seconds by default), or when PROCESS, if given
# and not empty, ended first (COMMAND is tried once more then). wait_failure says why it
# failed. Counted on this shell's clock, which a clock faked for the player does not reach.
wait_until() {
  local seconds=$wait_seconds process=
  while :; do
    case $1 in
    -t) seconds=$2 ;;
    -p) process=$2 ;;
    *) break ;;
    esac
    shift 2
  done
  local end=$((SECONDS + seconds))
  wait_failure=
  until "$@"; do
    if [ -n "$process" ] && has_ended "$process"; then
      "$@" && return 0
      wait_failure="it ended first"
      return 1
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      wait_failure="not within $seconds s"
      return 1
    fi
    sleep 0.05
  done
}
# has_ended PROCESS: true when the process PROCESS no longer runs.
has_ended() { ! kill -0 "$1" 2>/dev/null; }
# waiting_on PROCESS FILE: true while the process PROCESS holds the file FILE (a named pipe,
# say) open and one of its threads waits in a read or a poll (the player waits for a slow
# file's bytes in poll, so that a signal can end the wait).
waiting_on() {
  local fd task call held=
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && held=1 && break
  done
  [ -n "$held" ] || return 1
  for task in /proc/"$1"/task/*; do
    read -r call _ <"$task/syscall" 2>/dev/null || continue
    # read, pread64, readv, poll, select, pselect6, ppoll
    case $call in 0 | 17 | 19 | 7 | 23 | 270 | 271) return 0 ;; esac
  done
  return 1
}

# ---- Reading the log ----

# expect_in_order TEXT...: each TEXT follows the log's prefix of an information line
# ("] ... "), in this order in the log.
expect_in_order() {
  local from=1 text found
  for text in "$@"; do
    found=$(tail -n +"$from" "$log" | grep -n -F -m1 -- "] ... $text" | cut -d: -f1 || true)
    [ -n "$found" ] || fail "missing, or out of order: $text"
    from=$((from + found))
  done
}
# log_lines PATTERN: the count of the log's lines that match the basic regular expression
# PATTERN (0 when there is no log yet).
log_lines() {
  local count
  count=$(grep -c -- "$1" "$log" 2>/dev/null) || true
  echo "${count:-0}"
}
# log_shows PATTERN [COUNT]: true when at least COUNT lines (1 by default) of the log match
# PATTERN.
log_shows() { [ "$(log_lines "$1")" -ge "${2:-1}" ]; }
# wait_for_log [-n COUNT] [-t SECONDS] PATTERN [PROCESS]: waits until at least COUNT lines (1
# by default) of the log match the basic regular expression PATTERN; false when they did not
# within SECONDS (wait_seconds by default), or when PROCESS, if given, ended first
# (wait_failure says which).
wait_for_log() {
  local count=1 seconds=$wait_seconds
  while :; do
    case $1 in
    -n) count=$2 ;;
    -t) seconds=$2 ;;
    *) break ;;
    esac
    shift 2
  done
  wait_until -t "$seconds" -p "${2:-}" log_shows "$1" "$count"
}
# wait_for_end PROCESS WHAT [SECONDS]: sets status to the exit status of the player PROCESS
# once it has ended (within SECONDS, wait_seconds by default); a player that goes on is killed
# and fails the test (WHAT says what happened to it).
wait_for_end() {
  if ! wait_until -t "${3:-$wait_seconds}" has_ended "$1"; then
    kill -KILL "$1" 2>/dev/null || true
    fail "the player went on after $2 ($wait_failure)"
  fi
  status=0
  wait "$1" || status=$?
}
# now_ms: the time in milliseconds.
now_ms() { date +%s%3N; }

# ---- Servers ----

# start_python_server [ARGUMENTS...]: the python3 program on standard input, given ARGUMENTS,
# runs as the test's server: it prints "port N" first (the port it listens on), then what
# it likes, into $scratch/server.out. Sets server (its process, ended with the test) and
# port; fails when no port comes (wait_until's bound).
start_python_server() {
  kill_at_exit server
  python3 -u - "$@" <&0 >"$scratch/server.out" 2>/dev/null &
  server=$!
  wait_until -p "$server" grep -q "^port" "$scratch/server.out" || fail "the server gave no port ($wait_failure)"
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$scratch/server.out")
  [ -n "$port" ] || fail "the server gave no port"
}

# start_file_server FOLDER [REQUESTS]: python3's http.server serves FOLDER on 127.0.0.1, its
# request lines going to the file REQUESTS (none kept without it). Sets server (its process,
# ended with the test) and port; fails when no port comes (wait_until's bound).
start_file_server() {
  kill_at_exit server
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$scratch/server.out" 2>"${2:-/dev/null}" &
  server=$!
  wait_until -p "$server" grep -q ' port [0-9][0-9]* ' "$scratch/server.out" ||
    fail "http.server gave no port ($wait_failure)"
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$scratch/server.out" | head -1)
}

# ---- Reading the player's files ----

# is_whole_wav FILE: true when FILE is a WAV file whose header is complete: its RIFF and data
# sizes are those of the file, and it holds sound.
is_whole_wav() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
ok = data[:4] == b'RIFF' and data[8:12] == b'WAVE' and struct.unpack('<I', data[4:8])[0] + 8 == len(data)
at = 12
while ok and at + 8 <= len(data):
    size = struct.unpack('<I', data[at + 4:at + 8])[0]
    if data[at:at + 4] == b'data':
        ok = at + 8 + size == len(data) and size > 0
        break
    at += 8 + size + (size & 1)
else:
    ok = False
sys.exit(0 if ok else 1)
EOF
}

# cached_files FOLDER FILE: the downloaded cache entry files ("QMC2": the magic, the day, the
# header's length as a u16 at offset 8, the header) below FOLDER whose data after the header
# is FILE's bytes, one a line.
cached_files() {
  python3 - "$1" "$2" <<'EOF'
import hashlib, os, struct, sys
want = hashlib.sha256(open(sys.argv[2], 'rb').read()).hexdigest()
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        data = open(os.path.join(folder, name), 'rb').read()
        if data[:4] == b'QMC2' and len(data) > 10:
            length = struct.unpack('<H', data[8:10])[0]
            if hashlib.sha256(data[length:]).hexdigest() == want:
                print(os.path.join(folder, name))
EOF
}

# cache_entries FOLDER: the downloaded cache entry files ("QMC2") below FOLDER, one a line:
# the entry's name as its header stores it, the Content-Length the header stores ("-" for
# none), the count of data bytes after the header, their MD5 and the file's path. A file
# whose header cannot be read shows "?" for its name and "-" for its Content-Length.
cache_entries() {
  python3 - "$1" <<'EOF'
import hashlib, os, struct, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in sorted(names):
        path = os.path.join(folder, name)
        data = open(path, 'rb').read()
        if data[:4] != b'QMC2' or len(data) < 11:
            continue
        length = struct.unpack('<H', data[8:10])[0]
        entry, stored = '?', '-'
        fields, at = [], 10
        while len(fields) < 4 and at < min(length, len(data)):
            size = data[at]
            fields.append(data[at + 1:at + 1 + size].decode('latin-1'))
            at += 1 + size
        if len(fields) == 4:
            entry, stored = fields[0].replace(' ', '%20'), fields[3].strip() or '-'
        body = data[length:]
        print(entry, stored, len(body), hashlib.md5(body).hexdigest(), path)
EOF
}

# ---- Tools and rights ----

# can_trace: true where strace is installed and may trace (a container may forbid ptrace).
can_trace() { command -v strace >/dev/null && strace -f -qq -o /dev/null true 2>/dev/null; }
# traced COMMAND...: runs COMMAND, a run under strace: LeakSanitizer (the sanitizer build)
# cannot work under ptrace.
traced() { ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$@"; }
# is_root: true when the test runs as root.
is_root() { [ "$(id -u)" -eq 0 ]; }

# as_nobody COMMAND...: runs COMMAND as user nobody (65534, no groups), its HOME nobody_home.
# prepare_nobody makes that folder.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$nobody_home" "$@"; }
# prepare_nobody: readies runs as user nobody. The scratch folder, work and the pack's folder
# are opened to other users (755); nobody_home is a folder of nobody's own in the scratch
# folder, and nobody_player a copy of the player that nobody may run (the command and the
# player program it starts beside it): the build's own may lie where nobody cannot enter it, as
# in a clone in /root or in a mktemp -d folder. False, with the reason in nobody_missing, where
# it cannot be done: not root, no setpriv, a scratch folder that nobody cannot reach, or a copy
# of the player that nobody cannot run.
prepare_nobody() {
  nobody_missing=
  if ! is_root; then
    nobody_missing="the test does not run as root"
  elif ! command -v setpriv >/dev/null; then
    nobody_missing="setpriv is missing"
  fi
  [ -z "$nobody_missing" ] || return 1
  local folder
  for folder in "$scratch" "$scratch/work" "$scratch/work/app" "$scratch/work/app/native"; do
    [ ! -d "$folder" ] || chmod 755 "$folder"
  done
  nobody_home=$scratch/nobody
  mkdir -p "$nobody_home"
  chown 65534:65534 "$nobody_home"
  if ! as_nobody test -x "$scratch/work/app/native"; then
    nobody_missing="user nobody cannot reach the scratch folder $scratch"
    return 1
  fi
  local copy=$scratch/nobody-player
  mkdir -p "$copy"
  cp "$player" "$(dirname "$player")/qel-player-main" "$copy/"
  chmod 755 "$copy" "$copy/qel-player" "$copy/qel-player-main"
  nobody_player=$copy/qel-player
  local said status=0
  said=$(as_nobody "$nobody_player" --help 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    nobody_missing="user nobody cannot run the player's copy (exit status $status: $said)"
    return 1
  fi
}

# ---- A virtual X server and window managers ----

# start_xvfb [DEPTH [SIZE]]: a virtual X server of the test's own, its screen SIZE (1280x1024
# by default) of DEPTH bits (24 by default); sets xvfb (its process, ended with the test) and
# DISPLAY. The server picks a free display number and writes it to the descriptor once it is
# ready: no race with the other tests' servers. -noreset: a server that resets when its last
# client leaves refuses connections meanwhile.
start_xvfb() {
  local depth=${1:-24} size=${2:-1280x1024}
  kill_at_exit xvfb
  # The background job opens the file itself, later: one left by an earlier server would
  # meanwhile pass for the new one's.
  rm -f "$scratch/display"
  Xvfb -displayfd 3 -noreset -screen 0 "${size}x$depth" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb=$!
  wait_until -p "$xvfb" test -s "$scratch/display" || {
    cat "$scratch/xvfb.log"
    fail "Xvfb did not start ($wait_failure)"
  }
  export DISPLAY=:$(head -n 1 "$scratch/display")
}

# start_window_manager NAME [ARGUMENTS...]: the window manager NAME (none, twm, fluxbox or
# openbox) on the display, given ARGUMENTS, once it manages the screen; sets wm (its process,
# ended with the test). x11_client is the path of the tests' X client (x11_client.c). The
# managers write their settings into a home of their own (fluxbox makes ~/.fluxbox), and share
# the font cache of the user's. Each starts with the focus on the pointer root, as at the
# server's start, whatever the one before left. twm needs a locale whose font set it can make
# (or it quits), and RandomPlacement (or it waits for a click placing each new window, under a
# server grab). openbox holds the root window's redirection a moment before it takes map
# requests, and loses one that comes meanwhile: it is ready once it runs its start-up command.
start_window_manager() {
  local name=$1
  shift
  [ -n "${wm_ended_at_exit:-}" ] || {
    kill_at_exit wm KILL
    wm_ended_at_exit=1
  }
  "$x11_client" focus-pointer-root
  mkdir -p "$scratch/wm-home"
  local env=(HOME="$scratch/wm-home" XDG_CACHE_HOME="${XDG_CACHE_HOME:-${HOME:-$scratch/wm-home}/.cache}")
  case $name in
  none) return 0 ;;
  twm)
    printf 'RandomPlacement\n' >"$scratch/twmrc"
    env "${env[@]}" LANG=C LC_ALL=C twm -f "$scratch/twmrc" "$@" >"$scratch/wm.log" 2>&1 &
    wm=$!
    ;;
  fluxbox)
    # No wallpaper: the default one's program puts up a message window where it fails.
    mkdir -p "$scratch/wm-home/.fluxbox"
    printf 'background: none\n' >"$scratch/wm-home/.fluxbox/overlay"
    env "${env[@]}" fluxbox "$@" >"$scratch/wm.log" 2>&1 &
    wm=$!
    ;;
  openbox)
    rm -f "$scratch/wm-ready"
    env "${env[@]}" openbox --startup "touch $scratch/wm-ready" "$@" >"$scratch/wm.log" 2>&1 &
    wm=$!
    wait_until -p "$wm" test -e "$scratch/wm-ready" || {
      cat "$scratch/wm.log"
      fail "openbox did not start ($wait_failure)"
    }
    ;;
  *) fail "no window manager named $name here" ;;
  esac
  # The client looks for a few seconds each time: a loaded machine may take longer.
  wait_until -p "$wm" "$x11_client" wait-for-manager 2>/dev/null || {
    cat "$scratch/wm.log"
    fail "$name did not start ($wait_failure)"
  }
}
# stop_window_manager: ends the window manager (fluxbox may hang in its handler of SIGTERM).
stop_window_manager() {
  [ -z "${wm:-}" ] || {
    kill -KILL "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  }
  wm=
}

# wait_for_window: waits until the player's window shows and the game has presented frames in
# it; prints its id (a failure is said on standard error, which the caller's $(...) leaves
# alone). The sample's mover logs its place at its hundredth frame: each frame before it was
# presented, however slowly a busy machine draws them (a quiet log is no such sign: one
# program's compilation on a loaded machine can keep the first frame silent for seconds).
wait_for_window() {
  window_id=
  wait_until ${pid:+-p "$pid"} window_shown || fail "no player window ($wait_failure)" >&2
  wait_until ${pid:+-p "$pid"} grep -q "] ... SampleMover: at " "$log" ||
    fail "the game presented no frames in its window ($wait_failure)" >&2
  echo "$window_id"
}
# window_shown: true once the log says the player was created and its window is on the
# display; sets window_id.
window_shown() {
  grep -q "Created player 0" "$log" 2>/dev/null || return 1
  window_id=$(xdotool search --name '^Qel Player$' 2>/dev/null | head -n 1 || true)
  [ -n "$window_id" ]
}

# window_shows_frame WINDOW SIZE X Y: true when a picture of the window WINDOW, of SIZE
# (WIDTHxHEIGHT), shows the sample's frame at (X, Y) in its colours and black beside it
# (window_picture_check.py); what the check said is in $scratch/picture.txt.
window_shows_frame() {
  import -window "$1" -depth 8 "rgb:$scratch/window.rgb" 2>/dev/null || fail "no picture of the window"
  python3 "$here/window_picture_check.py" "$scratch/window.rgb" "${@:2}" >"$scratch/picture.txt" 2>&1
}

# make_logging_sample: builds into pack the sample with its user AI logging what the window
# tests count: every press and release ("SampleUser.onMouseButtonDown 0 X Y",
# "SampleUser.onMouseButtonUp 0"), each click that reached the Button's on-clicked action
# (which sets the title's text to "Clicked"; "SampleUser: clicked" in the next frame), each
# frame run while the button is held ("SampleUser: held"), and the game's pause and resume
# ("SampleUser.onApplicationWillPause", "SampleUser.onApplicationHasResumed").
make_logging_sample() {
  rm -rf "$scratch/logging-sample"
  copy_sample "$scratch/logging-sample"
  python3 - "$scratch/logging-sample/Sample.xml" <<'EDIT' || fail "the sample could not be changed"
import sys
path = sys.argv[1]
text = open(path).read()
variable = '<Variable name="nMusicFrame"/>'
frame = '<Handler name="onEnterFrame">local nFrame = this.nMusicFrame ( ) + 1'
down = '<Handler name="onMouseButtonDown"'
downLog = '>log.message ( "SampleUser.onMouseButtonDown "'
assert variable in text and frame in text and down in text and downLog in text
text = text.replace(variable, variable + '<Variable name="nHeld"/>', 1)
text = text.replace(frame, '''<Handler name="onEnterFrame">local hTitle = hud.getComponent ( this.getUser ( ), "sample.title" )
if hTitle and hud.getLabelText ( hTitle ) == "Clicked" then
    log.message ( "SampleUser: clicked" )
    hud.setLabelText ( hTitle, "waiting" )
end
if this.nHeld ( ) == 1 then
    log.message ( "SampleUser: held" )
end
local nFrame = this.nMusicFrame ( ) + 1''', 1)
text = text.replace(downLog, '''>if nButton == 0 then this.nHeld ( 1 ) end
log.message ( "SampleUser.onMouseButtonDown "''', 1)
text = text.replace(down, '''<Handler name="onMouseButtonUp" parameters="nButton, nPointX, nPointY, nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ">if nButton == 0 then this.nHeld ( 0 ) end
log.message ( "SampleUser.onMouseButtonUp ", nButton )</Handler>
        <Handler name="onApplicationWillPause">log.message ( "SampleUser.onApplicationWillPause" )</Handler>
        <Handler name="onApplicationHasResumed">log.message ( "SampleUser.onApplicationHasResumed" )</Handler>
        ''' + down, 1)
open(path, 'w').write(text)
EDIT
  make_sample_pack "$scratch/logging-sample"
}
