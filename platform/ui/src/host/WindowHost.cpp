#include "ui/WindowHost.h"

#include <SDL.h>
#include <cairo.h>
#include <foundation/RunLoop.h>

#include <cmath>

#include "host/DesktopOpener.h"
#include "ui/Application.h"
#include "ui/Compositor.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

namespace ui {

// The video subsystem stays up once started: quitting it unloads the X
// libraries, which a later window in the same process would load again.
struct WindowHost::Sdl {
    SDL_Window* window = nullptr;
    ~Sdl() {
        if (window) SDL_DestroyWindow(window);
    }
};

std::unique_ptr<WindowHost> WindowHost::open(Window& window, const WindowHostOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    auto sdl = std::make_unique<Sdl>();
    const double scale = options.displayScale > 0 ? options.displayScale : 1;
    const Rect b = window.bounds();
    sdl->window = SDL_CreateWindow(options.title.c_str(), options.x, options.y, int(std::lround(b.width * scale)),
                                   int(std::lround(b.height * scale)), SDL_WINDOW_SHOWN);
    if (!sdl->window) return nullptr;
    return std::unique_ptr<WindowHost>(new WindowHost(window, options, std::move(sdl)));
}

WindowHost::WindowHost(Window& window, const WindowHostOptions& options, std::unique_ptr<Sdl> sdl)
    : window_(window), options_(options), sdl_(std::move(sdl)), opener_(std::make_unique<DesktopOpener>()) {
    if (options_.displayScale <= 0) options_.displayScale = 1;
    Application::shared().setURLOpener([opener = opener_.get()](const std::string& url) { opener->open(url); });
}

WindowHost::~WindowHost() { Application::shared().setURLOpener({}); }

ImagePtr WindowHost::present() {
    ImagePtr frame = composeScreen(window_, options_.displayScale);
    cairo_surface_t* s = frame->surface();
    cairo_surface_flush(s);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(s), frame->pixelWidth(), frame->pixelHeight(), 32,
        cairo_image_surface_get_stride(s), SDL_PIXELFORMAT_ARGB8888);
    if (!source) return frame;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (SDL_Surface* target = SDL_GetWindowSurface(sdl_->window)) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(sdl_->window);
    }
    SDL_FreeSurface(source);
    return frame;
}

Point WindowHost::toPoints(int x, int y) const { return {x / options_.displayScale, y / options_.displayScale}; }

bool WindowHost::pumpEvents() {
    opener_->reapFinished();
    // The system keyboard follows the focus of our text inputs.
    if (Keyboard::isVisible() && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!Keyboard::isVisible() && SDL_IsTextInputActive()) SDL_StopTextInput();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                fingerDown_ = true;
                window_.beginTouch(1, toPoints(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (fingerDown_) window_.moveTouch(1, toPoints(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !fingerDown_) break;
                fingerDown_ = false;
                window_.endTouch(1, toPoints(e.button.x, e.button.y));
                break;
            case SDL_TEXTINPUT: Keyboard::type(e.text.text); break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_BACKSPACE) Keyboard::deleteBackward();
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) Keyboard::pressReturn();
                break;
            default: break;
        }
    }
    return true;
}

void WindowHost::run() {
    running_ = true;
    auto& loop = foundation::RunLoop::current();
    while (running_) {
        if (!pumpEvents()) break;
        loop.run(foundation::kDefaultRunLoopMode, 1.0 / 60);
        present();
    }
    running_ = false;
}

}  // namespace ui
