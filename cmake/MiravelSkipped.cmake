# A test program's run in which any case skipped and none failed is not run in ctest's summary,
# never passed: a skip says something the run was to cover went unchecked. The cases that passed
# beside it are named in its output.
#
# The pattern matches GoogleTest's list of skipped cases at the end of a run: it comes before the
# list of failed ones, and nothing follows it where nothing failed. Anything after it (a failure,
# a sanitizer's report at exit) leaves the exit code to judge, since ctest takes a matched skip
# over it.
set(MIRAVEL_SKIPPED_PATTERN
  "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+$")
