// Suites of each shape a run ends in, for the check that ctest's summary tells a run that
// skipped cases from one that passed or failed (skip-report-test.sh); not a test itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

TEST(AllSkipped, First) { GTEST_SKIP() << "nothing to run here"; }
TEST(AllSkipped, Second) { GTEST_SKIP() << "nothing to run here"; }

TEST(SomeSkipped, Skips) { GTEST_SKIP() << "nothing to run here"; }
TEST(SomeSkipped, Passes) { SUCCEED(); }

TEST(SkippedBesideAFailure, Skips) { GTEST_SKIP() << "nothing to run here"; }
TEST(SkippedBesideAFailure, Fails) { ADD_FAILURE() << "a failure on purpose"; }

// Skipped, then the program fails at its end as a sanitizer's report at exit does.
TEST(SkippedThenFailedAtExit, Case) {
    std::atexit([] {
        std::fputs("ERROR: a report at exit\n", stderr);
        std::_Exit(1);
    });
    GTEST_SKIP() << "nothing to run here";
}

TEST(Passed, Case) { SUCCEED(); }

}  // namespace
