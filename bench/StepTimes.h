// The clocks a step of the main loop is timed by in the screen benches: the calling thread's CPU
// time (the machine is shared) and the wall time beside it (which holds the waiting).
#pragma once

#include <time.h>

#include <chrono>

// Seconds of the calling thread's CPU time.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Main-thread CPU time and wall time of a step, in seconds.
struct StepTimes {
    double cpu = 0, wall = 0;

    StepTimes plus(StepTimes other) const { return {cpu + other.cpu, wall + other.wall}; }
};

template <class Work>
StepTimes timed(Work work) {
    const double cpu = threadSeconds(), wall = wallSeconds();
    work();
    return {threadSeconds() - cpu, wallSeconds() - wall};
}
