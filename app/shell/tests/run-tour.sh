#!/usr/bin/env bash
# The headless tour as a test: a fresh home folder, the stand-in content server of the build
# tree, every tour step. The snapshots stay in the printed folder when a step fails.
#   run-tour.sh BUILD_DIR [miravel options: --screen WxH --scale S ...]
set -euo pipefail
build=${1:?usage: run-tour.sh BUILD_DIR [miravel options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-tour-test.XXXXXX")
status=0
"$here/../../../scripts/run-miravel" "$build" --home "$work/home" --tour "$work/tour" "$@" || status=$?
if [[ $status -eq 0 ]]; then
  rm -rf "$work"
else
  echo "run-tour: snapshots kept in $work/tour" >&2
fi
exit $status
