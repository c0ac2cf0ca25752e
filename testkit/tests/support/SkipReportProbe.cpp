// Suites of each shape a run ends in, for the check that ctest's summary tells a run that
// skipped cases from one that passed or failed (skip-report-test.sh); not a test itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The leak below is one the checker is told of, as the programs that load fontconfig, Pango or
// SDL are told of those libraries' caches: in a sanitized build the checker prints its table of
// suppressions used at exit, after GoogleTest's list, and the run still ends as it ended.
extern "C" const char* __lsan_default_suppressions() { return "leak:leakedOnPurposeForTheProbe\n"; }

namespace {

// Where the block is held for a moment, so that no optimisation drops its allocation.
char* volatile heldForAMoment = nullptr;

[[gnu::noinline]] void leakedOnPurposeForTheProbe() {
    heldForAMoment = new char[64];
    heldForAMoment = nullptr;
}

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

// Skipped, and the output ends with the leak checker's table, not GoogleTest's list.
TEST(SkippedThenATableAtExit, Case) {
    leakedOnPurposeForTheProbe();
    GTEST_SKIP() << "nothing to run here";
}

TEST(Passed, Case) { SUCCEED(); }

// Passed, and the output ends with the leak checker's table.
TEST(PassedThenATableAtExit, Case) { leakedOnPurposeForTheProbe(); }

}  // namespace
