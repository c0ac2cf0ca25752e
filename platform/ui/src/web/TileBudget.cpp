#include "web/TileBudget.h"

#include <foundation/Sanitizers.h>

#include <atomic>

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

}  // namespace

double tileBudgetSeconds() { return budget; }

double setTileBudgetSeconds(double seconds) { return budget.exchange(seconds); }

}  // namespace ui::web
