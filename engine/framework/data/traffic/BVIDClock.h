// The wall clock of the traffic data: tile time stamps, expiry and event refreshes count
// whole seconds since 1970.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// System() reads the engine's wall clock; tests hand in a clock they move. Read from the
// data thread and the socket worker, so an implementation must allow that.
class CBVIDClock {
public:
    virtual ~CBVIDClock() = default;
    virtual uint32_t Now() const = 0;

    static const CBVIDClock& System();
};

}  // namespace _tavin_framework
