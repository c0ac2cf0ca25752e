// Console output of Google Benchmark plus one "ours/peer" line per pair of benchmarks that ran
// on the same input, printed at the end (or "added/peer" = (ours - peer) / peer, for ours that
// does the peer's work and more). Each line gives the figure by wall time and by CPU time side by
// side: wall time alone misleads on a busy shared machine, CPU time alone hides waiting. The CPU
// time is the benchmarking thread's, or the whole process's for a benchmark that asks for it
// (MeasureProcessCPUTime(): its work runs on other threads too), plus, for ours whose work runs in
// other processes too, the seconds a counter of its gives for each iteration (kOtherProcessesCpu).
// With --benchmark_repetitions
// the medians are compared; InitializeInterleaved() runs the two sides in turns. A pair may carry
// a bound its figure by CPU time must stay within: those past it are the findings.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Kind { Ratio, Added };

    // The counter in which a benchmark gives the processor time its iterations spent in other
    // processes, in seconds per iteration (benchmark::Counter::kAvgIterations).
    static constexpr const char* kOtherProcessesCpu = "other_processes_cpu";

    struct Pair {
        std::string label;
        std::string ours;
        std::string peer;
        Kind kind = Kind::Ratio;
        double most = 0;   // the bound of its figure by CPU time (none where 0)
    };

    explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            wall_[run.benchmark_name()] = run.GetAdjustedRealTime();
            double cpu = run.GetAdjustedCPUTime();
            if (const auto other = run.counters.find(kOtherProcessesCpu); other != run.counters.end())
                cpu += other->second.value * benchmark::GetTimeUnitMultiplier(run.time_unit);
            cpu_[run.benchmark_name()] = cpu;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& pair : pairs_) {
            const auto wall = Compare(pair, wall_), cpu = Compare(pair, cpu_);
            if (!wall || !cpu) continue;
            const bool past = pair.most > 0 && *cpu > pair.most;
            std::printf("%-40s %s = %.2f wall, %.2f cpu%s\n", pair.label.c_str(), Name(pair), *wall, *cpu,
                        past ? "  PAST ITS BOUND" : "");
            if (past) findings_.push_back(pair.label);
        }
    }

    // The labels of the pairs whose figure went past its bound.
    const std::vector<std::string>& findings() const { return findings_; }

private:
    using Times = std::map<std::string, double>;

    static const char* Name(const Pair& pair) { return pair.kind == Kind::Added ? "added/peer" : "ours/peer"; }

    // The pair's figure from one clock's times; none when a side did not run.
    static std::optional<double> Compare(const Pair& pair, const Times& times) {
        const double ours = TimeOf(pair.ours, times);
        const double peer = TimeOf(pair.peer, times);
        if (ours <= 0 || peer <= 0) return std::nullopt;
        return pair.kind == Kind::Added ? (ours - peer) / peer : ours / peer;
    }

    static double TimeOf(const std::string& name, const Times& times) {
        for (const std::string& key : {name + "_median", name}) {
            auto it = times.find(key);
            if (it != times.end()) return it->second;
        }
        return 0;
    }

    std::vector<Pair> pairs_;
    Times wall_, cpu_;
    std::vector<std::string> findings_;
};

// benchmark::Initialize, with the two sides of every pair run in turns: thirty short repetitions
// of each benchmark (0.05 s) in a random order, so that a slow spell of a busy machine falls on
// both sides alike rather than on whichever ran second; only the aggregates are printed, and the
// ratios compare medians. Flags given on the command line win over these.
inline void InitializeInterleaved(int* argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=30";
    static char minimumTime[] = "--benchmark_min_time=0.05";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + *argc);
    arguments.insert(arguments.begin() + 1, {repetitions, minimumTime, interleaving, aggregatesOnly});
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
}
