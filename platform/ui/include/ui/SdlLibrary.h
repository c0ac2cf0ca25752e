// The SDL2 functions the desktop uses: the window host's window and events, and the sound output
// of the media layer. SDL2 and what it brings (X11, Wayland, sound servers: about forty
// libraries) are loaded when the first window opens or the first sound plays, so headless runs
// and test programs never load them. Include it only where SDL2's headers are on the path.
#pragma once

#include <SDL.h>

namespace ui {

inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

#define UI_SDL_FUNCTIONS(X)                                                                        \
    X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetCurrentVideoDriver) X(SDL_SetHint)          \
    X(SDL_GetError) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_ShowWindow)                     \
    X(SDL_GetWindowBordersSize) X(SDL_SetWindowSize) X(SDL_GetWindowPosition) X(SDL_EventState)    \
    X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface) X(SDL_CreateRGBSurfaceWithFormatFrom)       \
    X(SDL_SetSurfaceBlendMode) X(SDL_UpperBlit) X(SDL_UpperBlitScaled) X(SDL_FreeSurface)          \
    X(SDL_PollEvent) X(SDL_GetDisplayUsableBounds)                                                 \
    X(SDL_IsTextInputActive) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_SetTextInputRect)    \
    X(SDL_GetClipboardText) X(SDL_SetClipboardText) X(SDL_free)                                    \
    X(SDL_OpenAudioDevice)                                                                         \
    X(SDL_PauseAudioDevice) X(SDL_QueueAudio) X(SDL_ClearQueuedAudio) X(SDL_CloseAudioDevice)

struct SdlLibrary {
#define UI_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    UI_SDL_FUNCTIONS(UI_SDL_MEMBER)
#undef UI_SDL_MEMBER
};

// Main thread only. Loads SDL2 on the first call (or takes what preloadSdlLibrary loaded, waiting
// for it); null (and logged once) when it cannot be loaded.
const SdlLibrary* sdlLibrary();
// Main thread only. Starts loading SDL2 on a thread of its own, for a program that is about to open
// a window: the forty-odd libraries load while the program does its own start. Later calls, and
// calls after the first sdlLibrary(), do nothing.
void preloadSdlLibrary();

}  // namespace ui
