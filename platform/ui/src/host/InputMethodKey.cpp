#include "host/InputMethodKey.h"

// Brings Xlib's names (Window, None, Bool ...): kept out of the files that name the views.
#include <SDL_syswm.h>
#include <foundation/Log.h>
#include <foundation/SharedLibrary.h>
#include <xkbcommon/xkbcommon.h>

#include "host/XlibLibrary.h"

namespace ui {
namespace {

// xkbcommon's table of key symbols to characters (loaded with SDL's X11 driver, which uses it).
using KeysymToUtf8 = decltype(&::xkb_keysym_to_utf8);
KeysymToUtf8 keysymToUtf8() {
    static const KeysymToUtf8 function = [] {
        KeysymToUtf8 bound = nullptr;
        foundation::SharedLibrary library("libxkbcommon.so.0");
        if (!library.bind(bound, "xkb_keysym_to_utf8"))
            foundation::log::info("ui: xkbcommon cannot be loaded: ", library.error());
        return bound;
    }();
    return function;
}

// X's key symbols of the keys the host acts on, as SDL names them.
SDL_Keycode sdlKeycodeOf(uint32_t keysym) {
    switch (keysym) {
        case XK_BackSpace: return SDLK_BACKSPACE;
        case XK_Tab:
        case XK_ISO_Left_Tab: return SDLK_TAB;
        case XK_Return: return SDLK_RETURN;
        case XK_KP_Enter: return SDLK_KP_ENTER;
        case XK_Escape: return SDLK_ESCAPE;
        case XK_Delete: return SDLK_DELETE;
        case XK_Home: return SDLK_HOME;
        case XK_End: return SDLK_END;
        case XK_Left: return SDLK_LEFT;
        case XK_Right: return SDLK_RIGHT;
        case XK_Up: return SDLK_UP;
        case XK_Down: return SDLK_DOWN;
        case XK_KP_Add: return SDLK_KP_PLUS;
        case XK_KP_Subtract: return SDLK_KP_MINUS;
        default: break;
    }
    // SDL names a character key by its character without Shift.
    if (keysym >= 'A' && keysym <= 'Z') return SDL_Keycode(keysym - 'A' + 'a');
    if (keysym >= 0x20 && keysym < 0x7f) return SDL_Keycode(keysym);
    return SDLK_UNKNOWN;
}

}  // namespace

std::optional<InputMethodKey> keyOfWindowMessage(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& event = message.msg.x11.event;
    if (event.type != KeyPress && event.type != KeyRelease) return std::nullopt;
    const XlibLibrary* xlib = xlibLibrary();
    if (!xlib) return std::nullopt;
    XKeyEvent key = event.xkey;
    KeySym keysym = NoSymbol;
    xlib->XLookupString(&key, nullptr, 0, &keysym, nullptr);
    return InputMethodKey{uint32_t(keysym), key.keycode, key.state, event.type == KeyRelease};
}

std::string textOfKey(const InputMethodKey& key) {
    if (key.release || (key.state & ControlMask)) return {};
    const KeysymToUtf8 toUtf8 = keysymToUtf8();
    char text[8] = {};
    if (!toUtf8 || toUtf8(key.keysym, text, sizeof text) <= 0) return {};
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7f) return {};   // Return, Tab, BackSpace, Delete...
    return text;
}

SDL_KeyboardEvent sdlEventOfKey(const InputMethodKey& key) {
    SDL_KeyboardEvent event{};
    event.type = key.release ? SDL_KEYUP : SDL_KEYDOWN;
    event.state = key.release ? SDL_RELEASED : SDL_PRESSED;
    event.keysym.sym = sdlKeycodeOf(key.keysym);
    event.keysym.mod = Uint16((key.state & ShiftMask ? KMOD_LSHIFT : 0) | (key.state & ControlMask ? KMOD_LCTRL : 0));
    return event;
}

}  // namespace ui
