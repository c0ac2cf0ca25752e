// The window's connection to the display server, as a descriptor a run loop can wait on: input
// then wakes the loop as its timers and posted work do, and an idle window sleeps.
#pragma once

#include <SDL.h>

namespace ui {

// Main thread only, with SDL loaded (ui/SdlLibrary.h). -1 where the video driver's connection
// cannot be waited on that way: only X11's can. (A Wayland client repeats held keys itself, so
// its input does not all come through the descriptor.)
int displayConnectionDescriptor(SDL_Window* window);

}  // namespace ui
