#!/usr/bin/env bash
# A client whose server goes away joins the next server as a first join, on real players: two
# players serve (A and B, each its user AI's network.createServer), a third (C) joins A's
# session "Default"; A is then killed, and in a second run ended by SIGTERM. C's script, once
# its user count is back to 1, names B and asks for its session. In the frame A's user leaves
# C, C's script reads the server's and the session's status 0, and the log says the link
# ended; then B counts C's user and C counts B's: both count two. The runs are inside a
# network namespace of their own where one can be made (fixed ports), else on free ports.
# Usage: server_change_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"

# Inside a network namespace of its own, when one can be made: nothing else listens there.
if [ -z "${QEL_IN_NETNS:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  for how in "--net" "--map-root-user --net"; do
    # shellcheck disable=SC2086
    if unshare $how sh -c 'ip link set lo up' 2>/dev/null; then
      # shellcheck disable=SC2086
      exec env QEL_IN_NETNS=1 unshare $how sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
    fi
  done
fi

make_scratch
free_port() {
  python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
}
if [ -n "${QEL_IN_NETNS:-}" ]; then
  port_a=5354
  port_b=5355
else
  port_a=$(free_port)
  port_b=$(free_port)
fi

# make_pack NAME CODE: the sample without its terrain and sounds, whose user AI runs CODE every
# frame (nFrame is the frame's number), a frame every 1/60 s.
make_pack() {
  local folder=$scratch/$1
  copy_quiet_sample "$folder/sample" "$2"
  mkdir -p "$folder/home" "$folder/work/app/native"
  make_sample_pack "$folder/sample" "$folder/work/app/native/QelMain.qmk"
}
# The servers log their user count as it changes.
serve='if nFrame == 3 then network.createServer ( PORT ) end
local n = application.getUserCount ( )
if n ~= gUsers then gUsers = n ; log.message ( "ServerChange: users ", n ) end'
make_pack a "${serve/PORT/$port_a}"
make_pack b "${serve/PORT/$port_b}"
# The client joins A; once its count is back to 1 after two, it names B. Each frame it logs
# what changed of its user count, the current server's status and the current session's (as
# the scripts read them with the current server's handle, nil once there is none).
make_pack c 'if nFrame == 3 then gTarget = "127.0.0.1:'"$port_a"'" end
if nFrame >= 3 then
  if gAsked ~= gTarget then
    network.setCurrentServer ( gTarget )
    gAsked = gTarget
    log.message ( "ServerChange: server ", gTarget )
  end
  local h = network.getCurrentServer ( )
  local s = server.getStatus ( h )
  local ss = session.getStatus ( server.getCurrentSession ( h ) )
  if s == 2 and gJoined ~= gTarget then
    server.setCurrentSession ( h, "Default" )
    gJoined = gTarget
  end
  local n = application.getUserCount ( )
  local line = n .. " server " .. s .. " session " .. ss
  if line ~= gLine then gLine = line ; log.message ( "ServerChange: users ", line ) end
  if n == 2 then gSeenTwo = true end
  if gSeenTwo and n == 1 and gTarget == "127.0.0.1:'"$port_a"'" then gTarget = "127.0.0.1:'"$port_b"'" end
end'

# start NAME: the player on NAME's pack, headless on a small target, its pid in pid_NAME.
start() {
  (cd "$scratch/$1/work" && HOME=$scratch/$1/home ALSOFT_DRIVERS=null exec "$player" --headless --size 160x120 \
    >"$scratch/$1/out" 2>&1) &
  printf -v "pid_$1" '%s' "$!"
}
# wait_for_joins N: waits until C's script has seen itself joined N times (two users, the
# server's and the session's status 2); false when C ended first.
wait_for_joins() {
  local log=$scratch/c/home/QelClient.log
  wait_for_log -n "$1" "ServerChange: users 2 server 2 session 2" "$pid_c"
}
kill_at_exit pid_a KILL
kill_at_exit pid_b KILL
kill_at_exit pid_c KILL

for signal in KILL TERM; do
  fail_context="A ended by SIG$signal"
  rm -f "$scratch"/{a,b,c}/home/QelClient.log
  start a
  start b
  log=$scratch/a/home/QelClient.log
  wait_for_log "ServerChange: users 1" "$pid_a" || fail "A did not start ($wait_failure)"
  log=$scratch/b/home/QelClient.log
  wait_for_log "ServerChange: users 1" "$pid_b" || fail "B did not start ($wait_failure)"
  start c
  log=$scratch/c/home/QelClient.log
  wait_for_joins 1 || fail "C did not join A ($wait_failure)"
  log=$scratch/a/home/QelClient.log
  wait_for_log "ServerChange: users 2" "$pid_a" || fail "A does not count C's user ($wait_failure)"
  kill -"$signal" "$pid_a"
  { wait "$pid_a" || true; } 2>/dev/null
  pid_a=
  log=$scratch/c/home/QelClient.log
  wait_for_log "ServerChange: server 127.0.0.1:$port_b" "$pid_c" || fail "C did not name B ($wait_failure)"
  wait_for_joins 2 || fail "C did not join B ($wait_failure)"
  log=$scratch/b/home/QelClient.log
  wait_for_log "ServerChange: users 2" "$pid_b" || fail "B does not count C's user ($wait_failure)"
  # In the frame A's user left, C's script read no server and no session any more.
  log=$scratch/c/home/QelClient.log
  expect_in_order "ServerChange: users 2 server 2 session 2" "ServerChange: users 1 server 0 session 0" \
    "ServerChange: server 127.0.0.1:$port_b" "ServerChange: users 2 server 2 session 2"
  after_join=$(awk '/ServerChange: users 2 server 2 session 2/ && !joined { joined = 1; next }
    joined && /ServerChange: users / { sub(/.*ServerChange: /, ""); print; exit }' "$log")
  [ "$after_join" = "users 1 server 0 session 0" ] ||
    fail "C's script read \"$after_join\" in the frame A's user left, not no server and no session"
  grep -qF "QMBIN : the link to 127.0.0.1:$port_a ended : the player left that server" "$log" ||
    fail "C's log does not say the link ended"
  for name in b c; do
    pid_var=pid_$name
    kill -TERM "${!pid_var}"
    wait_for_end "${!pid_var}" "SIGTERM"
    [ "$status" -eq 0 ] || fail "$name ended with status $status"
    printf -v "$pid_var" ''
  done
done
