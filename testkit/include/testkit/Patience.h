// Real-time patience of every test, in one place: how long a test waits for what is bound to
// happen (a reply, a frame, a child's exit, a server's start) before it calls it a hang.
//
// A wait ends as soon as what it waits for comes, so patience costs only a failing test; it is
// therefore scaled up, never tuned down. A base span that does on an idle machine in a plain
// build is multiplied by
//   - the build's factor: the sanitizers slow the code they check (AddressSanitizer about twice,
//     ThreadSanitizer five times and more);
//   - the machine's load per core, read when the patience is asked for (a test support's constant:
//     when its program starts): a machine running ten processes a core gives each a tenth of one;
//   - MIRAVEL_PATIENCE, a factor from the environment for a slower machine (it only raises).
// The product stops at an hour (kMostSeconds): a test that hangs ends within it however loaded
// the machine; ./test gives ctest that hour as its time-out, as it cannot follow the load.
// Where the work is long (a download, a tour of every screen), a ProgressDeadline gives up only
// after a whole patience passes without progress, not after a total.
//
// What a test must see *not* happen within a span (silence, no frame) is no patience: such a
// span stays short and plain, and the test says what it shows.
//
// Header-only and below every module, so the engine's tests use it as the platform's do.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace testkit {

// What a wait for what is bound to come is given on an idle machine in a plain build.
inline constexpr double kHangSeconds = 30;

// A loaded machine counts for no more than this: past it a hang and a crawl look alike.
inline constexpr double kMostLoadFactor = 20;

// No patience is longer, whatever the build, the load and the environment ask: a failing test
// ends within the hour.
inline constexpr double kMostSeconds = 3600;

#if defined(__has_feature)
#define TESTKIT_HAS_FEATURE(x) __has_feature(x)
#else
#define TESTKIT_HAS_FEATURE(x) 0
#endif

// How many times slower the sanitizers of this build make the code they check.
constexpr double buildFactor() {
#if defined(__SANITIZE_THREAD__) || TESTKIT_HAS_FEATURE(thread_sanitizer)
    return 5;
#elif defined(__SANITIZE_ADDRESS__) || TESTKIT_HAS_FEATURE(address_sanitizer)
    return 2;
#else
    return 1;
#endif
}
#undef TESTKIT_HAS_FEATURE

// The load per core from the text of /proc/loadavg (its first field, the last minute's average)
// and the count of online cores: between 1 and kMostLoadFactor; 1 when the text says nothing.
inline double loadFactor(std::string_view loadavg, long cores) {
    const std::string first(loadavg.substr(0, loadavg.find(' ')));
    char* end = nullptr;
    const double load = std::strtod(first.c_str(), &end);
    if (end == first.c_str() || !std::isfinite(load) || cores < 1) return 1;
    return std::clamp(load / double(cores), 1.0, kMostLoadFactor);
}

// MIRAVEL_PATIENCE's text as a factor: 1 where it is unset, not a number, or below 1.
inline double environmentFactor(const char* text) {
    if (!text) return 1;
    char* end = nullptr;
    const double factor = std::strtod(text, &end);
    if (end == text || !std::isfinite(factor)) return 1;
    return std::max(factor, 1.0);
}

// All three factors, the load read now.
inline double factor() {
    std::ifstream file("/proc/loadavg");
    std::string loadavg;
    std::getline(file, loadavg);
    return buildFactor() * loadFactor(loadavg, sysconf(_SC_NPROCESSORS_ONLN)) *
           environmentFactor(std::getenv("MIRAVEL_PATIENCE"));
}

// The patience for a wait whose base (idle machine, plain build) is `baseSeconds`.
inline double seconds(double baseSeconds = kHangSeconds) { return std::min(baseSeconds * factor(), kMostSeconds); }
inline int milliseconds(int baseMs = int(kHangSeconds * 1000)) { return int(std::lround(seconds(baseMs / 1000.0) * 1000)); }
inline std::chrono::milliseconds duration(double baseSeconds = kHangSeconds) {
    return std::chrono::milliseconds(std::llround(seconds(baseSeconds) * 1000));
}

// A real-time deadline for long work: it passes only when a whole patience goes by without the
// work's progress moving, however long the work takes in all.
class ProgressDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressDeadline(double baseSeconds = kHangSeconds)
        : patience_(duration(baseSeconds)), due_(Clock::now() + patience_) {}

    // `progress` is a measure of the work that grows as it goes (bytes, steps, frames): a change
    // since the last look starts the patience again. True once it has run out.
    bool passed(long long progress) {
        if (progress != progress_) {
            progress_ = progress;
            due_ = Clock::now() + patience_;
        }
        return Clock::now() > due_;
    }
    Clock::time_point due() const { return due_; }

private:
    std::chrono::milliseconds patience_;
    Clock::time_point due_;
    long long progress_ = 0;
};

// Looks at done() every `step` of real time until it holds (true) or the patience for
// `baseSeconds` runs out (false), for what comes with no signal to wait on.
inline bool pollUntil(const std::function<bool()>& done, double baseSeconds = kHangSeconds,
                      std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto end = std::chrono::steady_clock::now() + duration(baseSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace testkit
