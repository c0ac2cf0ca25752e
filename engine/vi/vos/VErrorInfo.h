// Error-report sink of the engine base: reports are accepted and dropped, callers see
// only results.
#pragma once

namespace _tavin_vi {

class CVErrorInfo {
public:
    static void Init();
    static void Report(const char* message, const char* module, const char* file, int line);
};

}  // namespace _tavin_vi
