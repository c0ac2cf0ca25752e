// The main of every test program: GoogleTest's run, with one verdict more. A run in which a case
// skipped and none failed ends with MIRAVEL_SKIPPED_EXIT_CODE, which ctest reports as not run: a
// skip says something the run was to cover went unchecked, and a run that ends so must not read
// as passed. The verdict is the exit code, not the run's output, so whatever a program prints
// after GoogleTest's list (a leak checker's table of suppressions used) cannot hide it; a report
// at exit that fails the program (a leak found) replaces the code and fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIRAVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIRAVEL_SANITIZED 1
#endif
#endif
#ifdef MIRAVEL_SANITIZED
#include <sanitizer/common_interface_defs.h>
#else
#include <execinfo.h>
#include <unistd.h>
#endif

namespace {

// An exception nobody catches (on a thread of the code under test, or through a noexcept
// function) ends the program before GoogleTest can say where: say what it was and where it was
// thrown, which is still on the stack when the program is told to end.
[[noreturn]] void reportTermination() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "terminate: uncaught %s: %s\n", typeid(e).name(), e.what());
        } catch (...) {
            std::fprintf(stderr, "terminate: uncaught exception of another type\n");
        }
    } else {
        std::fprintf(stderr, "terminate: called with no exception\n");
    }
#ifdef MIRAVEL_SANITIZED
    __sanitizer_print_stack_trace();
#else
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
#endif
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(reportTermination);
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    if (failed == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return MIRAVEL_SKIPPED_EXIT_CODE;
    return failed;
}
