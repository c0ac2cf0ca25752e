#include "web/layout/LayoutBudget.h"

#include <foundation/Sanitizers.h>

namespace ui::web {
namespace {

LayoutBudget& current() {
    static LayoutBudget budget = LayoutBudget::forThisBuild();
    return budget;
}

}  // namespace

LayoutBudget LayoutBudget::forThisBuild() {
#if defined(MIRAVEL_THREAD_CHECKED)
    constexpr double kSlower = 10;
#elif defined(MIRAVEL_ADDRESS_CHECKED)
    // Its allocator tracks every block and puts none of the heap on huge pages.
    constexpr double kSlower = 6;
#else
    constexpr double kSlower = 1;
#endif
    const LayoutBudget plain;
    return {plain.baseSeconds * kSlower, plain.secondsPerMegabyte * kSlower};
}

LayoutBudget setLayoutBudget(const LayoutBudget& budget) {
    const LayoutBudget before = current();
    current() = budget;
    return before;
}

const LayoutBudget& layoutBudget() { return current(); }

}  // namespace ui::web
