# Sourced by the tests that run the player in a window on a virtual X server of their own.
# They define scratch (a scratch folder), log (the player's log) and fail (report and exit).

# Starts Xvfb; it picks a free display number and writes it to the descriptor once it is
# ready: no race with the other tests' servers. Sets xvfb (its process) and DISPLAY.
# -noreset: a server that resets when its last client leaves refuses connections meanwhile.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
  done
  [ -s "$scratch/display" ] || { cat "$scratch/xvfb.log"; fail "Xvfb did not start"; }
  export DISPLAY=:$(head -n 1 "$scratch/display")
}

# Waits until the player's window shows and has presented frames for a while; prints its id.
wait_for_window() {
  local id=
  for _ in $(seq 600); do
    if grep -q "Created player 0" "$log" 2>/dev/null; then
      id=$(xdotool search --name '^Qel Player$' 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && break
    fi
    sleep 0.05
  done
  [ -n "$id" ] || fail "no player window"
  # The first frame compiles the scene's programs, each logged: once the scene is loaded and
  # the log has been quiet for a second, frames are being presented, however busy the machine.
  local size= last=
  for _ in $(seq 120); do
    size=$(stat -c %s "$log" 2>/dev/null || echo 0)
    if [ "$size" = "$last" ] && grep -q "] ... Scene '.*' reinitialized" "$log"; then
      break
    fi
    last=$size
    sleep 1
  done
  echo "$id"
}
