#!/usr/bin/env bash
# miravel left alone in a window sleeps: once its home screen is shown, its main thread wakes only
# for what is due (a timer, a reply), not on a display-rate or polling time-out. Under Xvfb with
# the stand-in servers of the build tree; the main thread's voluntary context switches count how
# often it went to sleep. It waits for one quiet second (a minute at most: start-up replies come
# on the servers' time), where a loop polling at the display rate wakes sixty times a second.
#   idle-window.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: idle-window.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for program in Xvfb; do
  command -v "$program" >/dev/null || { echo "idle-window: $program missing, skipped"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-idle.XXXXXX")
xvfb=0 runner=0
finish() {
  local pid
  pid=$(cat "$work/pid" 2>/dev/null) && kill "$pid" 2>/dev/null
  [[ $runner -gt 0 ]] && wait "$runner" 2>/dev/null
  [[ $xvfb -gt 0 ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# A display number of its own, derived from the pid (servers picking one themselves race when
# tests run side by side); -displayfd says when the server accepts connections.
for attempt in 0 1 2 3 4 5 6 7; do
  number=$((100 + ($$ * 8 + attempt) % 30000))
  : >"$work/display"
  Xvfb ":$number" -displayfd 3 -screen 0 800x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  give_up=$((SECONDS + $("$build/testkit/patience" 20)))
  while [[ $SECONDS -lt $give_up ]]; do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s "$work/display" ]] && break
  wait "$xvfb" 2>/dev/null
  xvfb=0
done
[[ $xvfb -gt 0 ]] || { echo "idle-window: no Xvfb display could be started, skipped"; exit 0; }
export DISPLAY=":$(tr -dc 0-9 <"$work/display")" SDL_VIDEODRIVER=x11

# The prefix tells the program's pid: it becomes the program.
printf '#!/bin/sh\necho $$ >"%s/pid"\nexec "$@"\n' "$work" >"$work/prefix"
chmod +x "$work/prefix"
MIRAVEL_PREFIX="$work/prefix" "$here/../../../scripts/run-miravel" "$build" --home "$work/home" \
  >"$work/out" 2>&1 &
runner=$!

shown=0
give_up=$((SECONDS + $("$build/testkit/patience" 60)))   # the tests' patience for a start
while [[ $SECONDS -lt $give_up ]]; do
  grep -q "first frame shown in the window" "$work/out" && { shown=1; break; }
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
pid=$(cat "$work/pid" 2>/dev/null)
if [[ $shown -eq 0 || -z "$pid" ]]; then
  echo "idle-window: miravel showed no first frame" >&2
  tail -n 5 "$work/out" >&2
  exit 1
fi

sleeps() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/task/$pid/status"; }
seen=()
for _ in $(seq 1 60); do
  before=$(sleeps) || break
  sleep 1
  after=$(sleeps) || break
  seen+=($((after - before)))
  if [[ $((after - before)) -le 5 ]]; then
    echo "idle-window: the main thread woke $((after - before)) times in a quiet second"
    exit 0
  fi
done
echo "idle-window: the main thread never slept a second through; wake-ups a second: ${seen[*]}" >&2
exit 1
