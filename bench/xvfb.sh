# A private X server for the measurements that need a display: Xvfb on a
# display number nobody uses. Sourced, not run. start_xvfb [WxH] (1280x1024
# unless given) exports DISPLAY (and SDL_VIDEODRIVER=x11); stop_xvfb ends
# the server again.

xvfbPid=""

start_xvfb() {
  local number
  for number in $(seq 91 190); do
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
      continue
    fi
    Xvfb ":$number" -screen 0 "${1:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfbPid=$!
    local tries
    for tries in $(seq 1 100); do
      if xdpyinfo -display ":$number" >/dev/null 2>&1; then
        export DISPLAY=":$number" SDL_VIDEODRIVER=x11
        return 0
      fi
      if ! kill -0 "$xvfbPid" 2>/dev/null; then
        break
      fi
      sleep 0.05
    done
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
    xvfbPid=""
  done
  echo "Xvfb could not be started" >&2
  return 1
}

stop_xvfb() {
  if [ -n "$xvfbPid" ]; then
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
    xvfbPid=""
  fi
}
