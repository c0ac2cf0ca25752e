#include "ui/SdlLibrary.h"

#include <future>
#include <optional>
#include <utility>

#include "host/FunctionTable.h"

namespace ui {
namespace {

std::optional<SdlLibrary> loadSdl() {
    return loadFunctionTable<SdlLibrary>(kSdlLibraryFile, "SDL2", [](auto& library, SdlLibrary& functions) {
        bool bound = true;
        UI_SDL_FUNCTIONS(UI_BIND_FUNCTION)
        return bound;
    });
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
