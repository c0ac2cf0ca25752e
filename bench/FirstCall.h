// First calls beside later ones: a user meets the first call of a path at start-up, in a
// process that has not run it yet. Each path is timed in a fresh process of its own (this
// program run again with --first-call=NAME), so neither side pays for the other's warming up:
// the program's libraries are loaded and its global start-up done before the timing, and what
// the first call still spends (first use of a library, lazy symbol binding, first touches of
// memory, tables built on first use) is in the figure. The later figure is the median of the
// calls after it in the same process.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace firstcall {

// One path: what it needs before the timing (untimed; given the input the normal run handed
// on, a file it made without running the path), and the call.
struct Path {
    std::string name;
    std::function<void(const std::string& input)> setUp;
    std::function<void()> call;
};

// Ours and the peer's path doing the same work.
struct Pair {
    std::string label;
    std::string ours;
    std::string peer;
};

constexpr int kLaterCalls = 9;
constexpr int kProcesses = 5;

struct Times {
    double milliseconds = 0;
    long pageFaults = 0;  // minor faults: fresh memory mapped in
};

// Under valgrind --tool=callgrind (PROGRAM --first-call=NAME), each timed call's instructions
// are written apart: the first call's to the out file ending in .1, the next one's to .2.
inline Times TimesOf(const std::function<void()>& call) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    CALLGRIND_ZERO_STATS;
    const auto begin = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    CALLGRIND_DUMP_STATS;
    getrusage(RUSAGE_SELF, &after);
    return {std::chrono::duration<double, std::milli>(end - begin).count(), after.ru_minflt - before.ru_minflt};
}

// When the program was started to time one path: runs it and prints "first later" in
// milliseconds; the exit code to return. nullopt for a normal run.
inline std::optional<int> RunIfAsked(int argc, char** argv, const std::vector<Path>& paths) {
    constexpr std::string_view flag = "--first-call=", inputFlag = "--first-call-input=";
    std::string input;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(inputFlag)) input = argv[i] + inputFlag.size();
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with(flag)) continue;
        for (const Path& path : paths) {
            if (path.name != argument.substr(flag.size())) continue;
            if (path.setUp) path.setUp(input);
            const Times first = TimesOf(path.call);
            std::vector<Times> later;
            for (int k = 0; k < kLaterCalls; ++k) later.push_back(TimesOf(path.call));
            std::nth_element(later.begin(), later.begin() + kLaterCalls / 2, later.end(),
                             [](const Times& a, const Times& b) { return a.milliseconds < b.milliseconds; });
            const Times& median = later[kLaterCalls / 2];
            std::printf("%.3f %ld %.3f %ld\n", first.milliseconds, first.pageFaults, median.milliseconds, median.pageFaults);
            return 0;
        }
        std::fprintf(stderr, "no path named %s\n", argv[i]);
        return 2;
    }
    return std::nullopt;
}

struct FirstAndLater {
    Times first;
    Times later;
};

// Runs this program again to time one path; nullopt when that run failed.
inline std::optional<FirstAndLater> TimeInFreshProcess(const std::string& name, const std::string& input) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string argument = "--first-call=" + name, inputArgument = "--first-call-input=" + input;
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, const_cast<char*>(argument.c_str()), const_cast<char*>(inputArgument.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    FirstAndLater times;
    if (std::sscanf(text.c_str(), "%lf %ld %lf %ld", &times.first.milliseconds, &times.first.pageFaults,
                    &times.later.milliseconds, &times.later.pageFaults) != 4)
        return std::nullopt;
    return times;
}

// "12.345 ms first (3000 faults), 1.234 later (10) = 10.0x"
inline std::string Describe(const FirstAndLater& times) {
    char text[160];
    std::snprintf(text, sizeof text, "%8.3f ms first (%5ld faults), %8.3f later (%5ld) = %5.1fx", times.first.milliseconds,
                  times.first.pageFaults, times.later.milliseconds, times.later.pageFaults,
                  times.first.milliseconds / times.later.milliseconds);
    return text;
}

// The median of kProcesses fresh processes' figures (a single first call on a busy machine is
// at the mercy of the scheduler); nullopt when one failed. The two sides take turns.
inline std::optional<FirstAndLater> MedianInFreshProcesses(const std::string& name, const std::string& input) {
    std::vector<FirstAndLater> runs;
    for (int k = 0; k < kProcesses; ++k) {
        const std::optional<FirstAndLater> run = TimeInFreshProcess(name, input);
        if (!run) return std::nullopt;
        runs.push_back(*run);
    }
    const auto medianOf = [&runs](auto field) {
        std::sort(runs.begin(), runs.end(),
                  [&](const FirstAndLater& a, const FirstAndLater& b) { return field(a).milliseconds < field(b).milliseconds; });
        return field(runs[runs.size() / 2]);
    };
    FirstAndLater median;
    median.first = medianOf([](const FirstAndLater& run) { return run.first; });
    median.later = medianOf([](const FirstAndLater& run) { return run.later; });
    return median;
}

// Prints each pair's first and later calls, ours and the peer's, from fresh processes that are
// handed the input, with the minor page faults of each.
inline void Report(const std::vector<Pair>& pairs, const std::string& input = "") {
    std::printf("\nFirst call in a fresh process, beside the median of the %d calls after it (medians of %d processes):\n",
                kLaterCalls, kProcesses);
    for (const Pair& pair : pairs) {
        const std::optional<FirstAndLater> ours = MedianInFreshProcesses(pair.ours, input),
                                           peer = MedianInFreshProcesses(pair.peer, input);
        if (!ours || !peer) {
            std::printf("%-32s could not be timed\n", pair.label.c_str());
            continue;
        }
        std::printf("%-32s ours %s\n%-32s peer %s\n", pair.label.c_str(), Describe(*ours).c_str(), "",
                    Describe(*peer).c_str());
    }
}

}  // namespace firstcall
