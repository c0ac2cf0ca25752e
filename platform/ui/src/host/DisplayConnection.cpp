#include "host/DisplayConnection.h"

// Brings Xlib's names (Window, None, Bool ...): kept out of the files that name the views.
#include <SDL_syswm.h>
#include <foundation/SharedLibrary.h>

#include "ui/SdlLibrary.h"

namespace ui {

int displayConnectionDescriptor(SDL_Window* window) {
    // Declared apart from SDL.h, with the window systems' headers: bound here, from the SDL
    // that sdlLibrary() loaded.
    static const auto getWindowInfo = [] {
        decltype(&::SDL_GetWindowWMInfo) function = nullptr;
        foundation::SharedLibrary(kSdlLibraryFile).bind(function, "SDL_GetWindowWMInfo");
        return function;
    }();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!getWindowInfo || getWindowInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

}  // namespace ui
