// The millisecond tick that the animator and the layers' update rule read.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// A 32-bit millisecond tick that wraps: compare two ticks by unsigned subtraction.
// System() reads the engine's monotonic clock; tests hand in a clock they move.
class CVTickClock {
public:
    virtual ~CVTickClock() = default;
    virtual uint32_t Now() const = 0;

    static const CVTickClock& System();
};

}  // namespace _tavin_framework
