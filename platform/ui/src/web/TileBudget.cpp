#include "web/TileBudget.h"

#include <foundation/Sanitizers.h>

#include <atomic>
#include <ctime>

namespace ui::web {
namespace {

double budgetForThisBuild() {
    // A tile's time is mostly Cairo's, which no sanitizer checks: AddressSanitizer slows its
    // allocations, ThreadSanitizer little of it.
#if defined(MIRAVEL_ADDRESS_CHECKED)
    constexpr double kSlower = 2;
#else
    constexpr double kSlower = 1;
#endif
    return 0.1 * kSlower;
}

std::atomic<double> budget{budgetForThisBuild()};

// The calling thread's processor time: what a tile cost the worker, whatever else the machine ran.
double threadProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::atomic<TileClock> tileClock{threadProcessorSeconds};

}  // namespace

double tileBudgetSeconds() { return budget; }

double setTileBudgetSeconds(double seconds) { return budget.exchange(seconds); }

double tileClockSeconds() { return tileClock.load()(); }

TileClock setTileClock(TileClock next) { return tileClock.exchange(next); }

}  // namespace ui::web
