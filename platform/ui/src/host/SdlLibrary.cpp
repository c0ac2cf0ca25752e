#include "ui/SdlLibrary.h"

#include <foundation/Log.h>
#include <foundation/SharedLibrary.h>

#include <optional>

namespace ui {

const SdlLibrary* sdlLibrary() {
    static const std::optional<SdlLibrary> loaded = []() -> std::optional<SdlLibrary> {
        foundation::SharedLibrary library("libSDL2-2.0.so.0");
        SdlLibrary functions;
        bool bound = library.isOpen();
#define UI_SDL_BIND(name) bound = bound && library.bind(functions.name, #name);
        UI_SDL_FUNCTIONS(UI_SDL_BIND)
#undef UI_SDL_BIND
        if (bound) return functions;
        foundation::log::info("ui: SDL2 cannot be loaded: ", library.error());
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace ui
