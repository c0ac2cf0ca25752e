// A small deterministic random source (splitmix64): the same seed gives the same city on
// every machine and every run.
#pragma once

#include <cstdint>

namespace map_server {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high], both included.
    int64_t between(int64_t low, int64_t high) { return low + int64_t(next() % uint64_t(high - low + 1)); }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) { return items[next() % N]; }

private:
    uint64_t state_;
};

}  // namespace map_server
