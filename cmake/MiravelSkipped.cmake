# The exit code of a test program's run in which a case skipped and none failed
# (testkit/src/TestMain.cpp): ctest takes it as not run, never passed, through each program
# test's SKIP_RETURN_CODE. A skip says something the run was to cover went unchecked. The code
# is 77, the skip code of the common test drivers, which no program of ours ends with otherwise;
# a sanitizer's report at exit replaces it with a failure.
set(MIRAVEL_SKIPPED_EXIT_CODE 77)
