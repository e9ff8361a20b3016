# What the measurements of a running program share: starting it in the
# background, its window, its CPU share and peak memory, and its end.
# Sourced, not run; `running` holds the process measured.

running=""

now() { echo "${EPOCHREALTIME/./}"; }                        # microseconds
cpuNanoseconds() { awk '{print $1}' "/proc/$1/schedstat"; } # on the CPU so far
peakKilobytes() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

# Starts a program in the background; sets `running`.
launch() {
  "$@" >/dev/null 2>&1 &
  running=$!
}

finish() {
  kill -TERM "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true
  running=""
}

# The id of the visible window with this title, once it is there.
windowNamed() {
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# CPU share of one core, in percent, of process $1 over $2 seconds.
cpuShare() {
  local cpuBefore wallBefore cpuAfter wallAfter
  cpuBefore=$(cpuNanoseconds "$1")
  wallBefore=$(now)
  sleep "$2"
  cpuAfter=$(cpuNanoseconds "$1")
  wallAfter=$(now)
  awk -v c="$((cpuAfter - cpuBefore))" -v w="$((wallAfter - wallBefore))" \
    'BEGIN { printf "%.3f", c / (w * 1000) * 100 }'
}

# Space in the game's window: a game starts.
startPlay() {
  xdotool windowfocus --sync "$1"
  xdotool keydown space
  sleep 0.1
  xdotool keyup space
}
