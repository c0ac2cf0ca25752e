#include "foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace foundation {
namespace {

std::string lastLoaderError(const std::string& fallback) {
    const char* message = dlerror();
    return message ? message : fallback;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& fileName) : fileName_(fileName) {
    // Its functions are bound when first called, and its symbols stay out of the way of the
    // libraries opened after it.
    handle_ = dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) error_ = lastLoaderError(fileName + ": cannot be opened");
}

void* SharedLibrary::address(const char* name) {
    if (!handle_) return nullptr;
    dlerror();   // a null symbol is only an error when the loader says so
    void* found = dlsym(handle_, name);
    if (!found) error_ = lastLoaderError(fileName_ + ": no function " + name);
    return found;
}

}  // namespace foundation
