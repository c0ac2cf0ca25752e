#!/usr/bin/env bash
# ctest's summary of GoogleTest runs registered as every test program is (cmake/Miravel.cmake,
# miravel_add_program_test, with the skipped run's exit code of testkit/src/TestMain.cpp): a run
# that skipped a case is not run, never passed, whether or not others passed and whatever the
# program prints after GoogleTest's list; one with a failure, at its end or at the program's exit,
# fails whatever skipped.
#   skip-report-test.sh CTEST PROBE SKIPPED_EXIT_CODE
set -euo pipefail
ctest=$1 probe=$2 skipped_exit_code=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/miravel-skip-report.XXXXXX")
trap 'rm -rf "$work"' EXIT

suites=(AllSkipped SomeSkipped SkippedBesideAFailure SkippedThenFailedAtExit SkippedThenATableAtExit Passed
        PassedThenATableAtExit)
# Each of the probe's suites run as a program of its own would be.
for suite in "${suites[@]}"; do
  echo "add_test([==[$suite]==] [==[$probe]==] [==[--gtest_filter=$suite.*]==])"
  echo "set_tests_properties([==[$suite]==] PROPERTIES SKIP_RETURN_CODE $skipped_exit_code)"
done >"$work/CTestTestfile.cmake"
# Some of the probe's suites fail on purpose: ctest's own status says so.
"$ctest" --test-dir "$work" --output-on-failure -V >"$work/summary" 2>&1 || true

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
expect SkippedThenATableAtExit Skipped
expect Passed Passed
expect PassedThenATableAtExit Passed
if [[ $failed -ne 0 ]]; then
  cat "$work/summary" >&2
  exit 1
fi
echo "skip-report-test: each run reported as it ended"
