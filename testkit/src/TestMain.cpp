// The main of every test program: GoogleTest's run, with one verdict more. A run in which a case
// skipped and none failed ends with MIRAVEL_SKIPPED_EXIT_CODE, which ctest reports as not run: a
// skip says something the run was to cover went unchecked, and a run that ends so must not read
// as passed. The verdict is the exit code, not the run's output, so whatever a program prints
// after GoogleTest's list (a leak checker's table of suppressions used) cannot hide it; a report
// at exit that fails the program (a leak found) replaces the code and fails it.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return MIRAVEL_SKIPPED_EXIT_CODE;
    return failed;
}
