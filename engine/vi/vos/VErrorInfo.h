// Error-report sink of the engine base: reports are accepted and dropped, callers see
// only results.
#pragma once

namespace _tavin_vi {

class CVErrorInfo {
public:
    using Listener = void (*)(const char* message, const char* module);

    static void Init();
    static void Report(const char* message, const char* module, const char* file, int line);
    // Hears every report from now on (any thread) until set to null; for tests that check
    // a report was made. Without one, reports are dropped.
    static void SetListener(Listener listener);
};

}  // namespace _tavin_vi
