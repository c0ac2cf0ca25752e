#!/usr/bin/env bash
# ctest's summary of GoogleTest suites registered as every test program's are
# (cmake/MiravelSuites.cmake): a suite that skipped a case is not run, never passed, whether or not
# others passed; one with a failure, at its end or at the program's exit, fails whatever skipped.
#   skip-report-test.sh CMAKE CTEST PROBE SUITES_SCRIPT
set -euo pipefail
cmake=$1 ctest=$2 probe=$3 suites_script=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-skip-report.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/write.cmake" <<SCRIPT
include([==[$suites_script]==])
miravel_write_suites([==[$probe]==] [==[$work/suites.cmake]==] [==[$work]==] "")
SCRIPT
"$cmake" -P "$work/write.cmake"
echo "include([==[$work/suites.cmake]==])" >"$work/CTestTestfile.cmake"
# Some of the probe's suites fail on purpose: ctest's own status says so.
"$ctest" --test-dir "$work" >"$work/summary" 2>&1 || true

failed=0
expect() {
  local suite=$1 status=$2
  if ! grep -Eq "Test +#[0-9]+: skip_report_probe:$suite \.+[* ]+$status " "$work/summary"; then
    echo "skip-report-test: the suite $suite is not reported $status" >&2
    failed=1
  fi
}
expect AllSkipped Skipped
expect SomeSkipped Skipped
expect SkippedBesideAFailure Failed
expect SkippedThenFailedAtExit Failed
expect Passed Passed
if [[ $failed -ne 0 ]]; then
  cat "$work/summary" >&2
  exit 1
fi
echo "skip-report-test: each suite reported as it ended"
