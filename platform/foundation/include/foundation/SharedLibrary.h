// A shared library opened while the program runs instead of when it starts. Large libraries that
// only some runs need (a window system, video decoding, and the dozens of libraries each of them
// brings along) are opened the first time they are needed, so start-up and programs that never
// use them do not pay for loading them.
#pragma once

#include <string>

namespace foundation {

// Any thread. The library stays loaded until the process ends: functions taken from it may be
// called at any time, and libraries with threads of their own cannot be unloaded safely.
class SharedLibrary {
public:
    // Opens `fileName` the way the dynamic loader finds libraries (a versioned name such as
    // "libz.so.1"); when it cannot, isOpen() is false and error() says why.
    explicit SharedLibrary(const std::string& fileName);

    bool isOpen() const { return handle_ != nullptr; }
    // Why opening, or the last bind(), failed; empty while nothing failed.
    const std::string& error() const { return error_; }

    // Points `function` at the library's function `name`, which must have the type `Function`
    // (take it from the library's header: `decltype(&::name)`). False, with `function` null and
    // error() set, when the library is not open or has no such function.
    template <typename Function>
    bool bind(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(address(name));
        return function != nullptr;
    }

private:
    void* address(const char* name);

    void* handle_ = nullptr;
    std::string fileName_;
    std::string error_;
};

}  // namespace foundation
