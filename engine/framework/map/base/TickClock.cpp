#include "framework/map/base/TickClock.h"

#include "vi/vos/vbase/VTime.h"

namespace _tavin_framework {

namespace {

class SystemTickClock final : public CVTickClock {
public:
    uint32_t Now() const override { return _tavin_vi::V_GetTickCount(); }
};

}  // namespace

const CVTickClock& CVTickClock::System() {
    // Never destroyed: worker threads may still read it during static teardown.
    static const SystemTickClock* const clock = new SystemTickClock;
    return *clock;
}

}  // namespace _tavin_framework
