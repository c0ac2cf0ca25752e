#!/usr/bin/env bash
# miravel started for a window where there is no display: it must end at once with a non-zero
# status and say why, never sit in a window nobody sees.
#   start-without-display.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: start-without-display.sh BUILD_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-no-display.XXXXXX")
trap 'rm -rf "$work"' EXIT
# No server answers on port 9 (discard): the start must not depend on one. A minute on an idle
# machine bounds a start that hangs, scaled as every test's patience is.
limit=$("$build/testkit/patience" 60)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout "$limit" "$build/app/shell/miravel" \
  --home "$work/home" --content-server http://127.0.0.1:9/ --map-server http://127.0.0.1:9 >"$work/out" 2>&1
status=$?
if [[ $status -eq 124 ]]; then
  echo "start-without-display: miravel was still running after $limit s" >&2
  exit 1
fi
if [[ $status -eq 0 ]]; then
  echo "start-without-display: miravel ended with status 0" >&2
  exit 1
fi
if ! grep -q "no display to open a window on" "$work/out"; then
  echo "start-without-display: miravel ended with status $status without saying why:" >&2
  tail -n 5 "$work/out" >&2
  exit 1
fi
echo "start-without-display: status $status, the reason given"
