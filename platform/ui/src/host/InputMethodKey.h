// A key as an input method is asked about it and hands it back: X's key symbol, key code and
// modifier state. The window host reads it off the window's X events.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

struct InputMethodKey {
    uint32_t keysym = 0;    // X's key symbol, as the modifiers make it ('A' with Shift)
    uint32_t keycode = 0;   // X's key code
    uint32_t state = 0;     // X's modifier and button mask
    bool release = false;
};

// Main thread only, with SDL loaded. The key of an X key press or release that SDL handed on as a
// window-system message; none for every other message, and off X11.
std::optional<InputMethodKey> keyOfWindowMessage(const SDL_SysWMmsg& message);

// What a press types where no input method takes it, in UTF-8: the key symbol's character;
// nothing for a release, with Control held, or for keys of no printable character (Return, Tab,
// the arrows, a dead key).
std::string textOfKey(const InputMethodKey& key);

// The SDL key event a key stands for (its key symbol and Shift and Control), for a key the input
// method hands back to be handled as typed.
SDL_KeyboardEvent sdlEventOfKey(const InputMethodKey& key);

}  // namespace ui
