/*
 * Supplies one process-wide clock, a function-local static that reads the engine's wall time in
 * seconds, truncated to 32 bits.
 */
#include "framework/data/traffic/BVIDClock.h"

#include "vi/vos/vbase/VTime.h"

namespace _tavin_framework {
namespace {

class CSystemClock : public CBVIDClock {
public:
    uint32_t Now() const override { return uint32_t(_tavin_vi::V_GetTimeSecs()); }
};

}  // namespace

const CBVIDClock& CBVIDClock::System() {
    static const CSystemClock clock;
    return clock;
}

}  // namespace _tavin_framework
