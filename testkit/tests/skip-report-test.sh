#!/usr/bin/env bash
# ctest's summary of GoogleTest runs registered as every test program is (cmake/Miravel.cmake,
# miravel_add_program_test, with cmake/MiravelSkipped.cmake's pattern): a run that skipped a case
# is not run, never passed, whether or not others passed; one with a failure, at its end or at the
# program's exit, fails whatever skipped.
#   skip-report-test.sh CTEST PROBE SKIPPED_SCRIPT
set -euo pipefail
ctest=$1 probe=$2 skipped_script=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-skip-report.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each of the probe's suites run as a program of its own would be.
{
  echo "include([==[$skipped_script]==])"
  for suite in AllSkipped SomeSkipped SkippedBesideAFailure SkippedThenFailedAtExit Passed; do
    echo "add_test([==[$suite]==] [==[$probe]==] [==[--gtest_filter=$suite.*]==])"
    echo "set_tests_properties([==[$suite]==] PROPERTIES SKIP_REGULAR_EXPRESSION \"\${MIRAVEL_SKIPPED_PATTERN}\")"
  done
} >"$work/CTestTestfile.cmake"
# Some of the probe's suites fail on purpose: ctest's own status says so.
"$ctest" --test-dir "$work" >"$work/summary" 2>&1 || true

failed=0
expect() {
  local suite=$1 status=$2
  if ! grep -Eq "Test +#[0-9]+: $suite \.+[* ]+$status " "$work/summary"; then
    echo "skip-report-test: the run $suite is not reported $status" >&2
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
echo "skip-report-test: each run reported as it ended"
