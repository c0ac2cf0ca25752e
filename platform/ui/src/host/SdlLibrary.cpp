#include "ui/SdlLibrary.h"

#include <foundation/Log.h>
#include <foundation/SharedLibrary.h>

#include <future>
#include <optional>
#include <utility>

namespace ui {
namespace {

std::optional<SdlLibrary> loadSdl() {
    foundation::SharedLibrary library(kSdlLibraryFile);
    SdlLibrary functions;
    bool bound = library.isOpen();
#define UI_SDL_BIND(name) bound = bound && library.bind(functions.name, #name);
    UI_SDL_FUNCTIONS(UI_SDL_BIND)
#undef UI_SDL_BIND
    if (bound) return functions;
    foundation::log::info("ui: SDL2 cannot be loaded: ", library.error());
    return std::nullopt;
}

// Main thread only. The preload, joined at the first sdlLibrary() (else at exit), and whether
// loading began either way.
std::future<std::optional<SdlLibrary>>& preloading() {
    static std::future<std::optional<SdlLibrary>> loading;
    return loading;
}
bool loadingBegan = false;

}  // namespace

void preloadSdlLibrary() {
    if (std::exchange(loadingBegan, true)) return;
    preloading() = std::async(std::launch::async, loadSdl);
}

const SdlLibrary* sdlLibrary() {
    static const std::optional<SdlLibrary> loaded = [] {
        loadingBegan = true;
        return preloading().valid() ? preloading().get() : loadSdl();
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace ui
