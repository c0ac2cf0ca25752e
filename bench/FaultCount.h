// The minor page faults of a benchmark's timed loop, given as the counter "faults" per
// iteration: the fresh pages its work touched (the process's, all threads).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

inline long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

class FaultCount {
public:
    explicit FaultCount(benchmark::State& state) : state_(state), start_(minorFaults()) {}
    ~FaultCount() {
        state_.counters["faults"] =
            benchmark::Counter(double(minorFaults() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long start_;
};
