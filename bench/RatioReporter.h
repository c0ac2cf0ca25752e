// Console output of Google Benchmark plus one "ours/peer" line per pair of benchmarks that ran
// on the same input, printed at the end (or "added/peer" = (ours - peer) / peer, for ours that
// does the peer's work and more). Ratios compare wall time, or CPU time when asked (for
// single-threaded code on a busy shared machine); with --benchmark_repetitions the medians are
// compared, and --benchmark_enable_random_interleaving=true spreads both sides over the same time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Kind { Ratio, Added };

    struct Pair {
        std::string label;
        std::string ours;
        std::string peer;
        Kind kind = Kind::Ratio;
    };

    enum class Clock { Wall, Cpu };

    explicit RatioReporter(std::vector<Pair> pairs, Clock clock = Clock::Wall)
        : pairs_(std::move(pairs)), clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            ns_[run.benchmark_name()] = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& pair : pairs_) {
            const double ours = timeOf(pair.ours);
            const double peer = timeOf(pair.peer);
            if (ours <= 0 || peer <= 0) continue;
            if (pair.kind == Kind::Added)
                std::printf("%-40s added/peer = %.2f\n", pair.label.c_str(), (ours - peer) / peer);
            else
                std::printf("%-40s ours/peer = %.2f\n", pair.label.c_str(), ours / peer);
        }
    }

private:
    double timeOf(const std::string& name) const {
        for (const std::string& key : {name + "_median", name}) {
            auto it = ns_.find(key);
            if (it != ns_.end()) return it->second;
        }
        return 0;
    }

    std::vector<Pair> pairs_;
    Clock clock_;
    std::map<std::string, double> ns_;
};
