#include "ui/WindowHost.h"

#include <cairo.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/DesktopOpener.h"
#include "ui/Application.h"
#include "ui/Compositor.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/SdlLibrary.h"
#include "ui/Window.h"

namespace ui {
namespace {

int openHosts = 0;   // main thread only

// The screen's brightness on the picture: 0.5, the start value, shows it as composed; the
// dimmest setting keeps a quarter of the light, the brightest lifts it by three quarters.
void applyBrightness(cairo_surface_t* surface, double brightness) {
    const double gain = 0.25 + 1.5 * brightness;
    if (gain == 1) return;
    uint8_t lookup[256];
    for (int v = 0; v < 256; ++v) lookup[v] = static_cast<uint8_t>(std::min(255L, std::lround(v * gain)));
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            row[x] = (p & 0xFF000000u) | uint32_t(lookup[(p >> 16) & 0xFF]) << 16 |
                     uint32_t(lookup[(p >> 8) & 0xFF]) << 8 | lookup[p & 0xFF];
        }
    }
}

}  // namespace

// The video subsystem stays up once started: quitting it unloads the X
// libraries, which a later window in the same process would load again.
struct WindowHost::Sdl {
    explicit Sdl(const SdlLibrary& functions) : call(functions) {}
    ~Sdl() {
        if (window) call.SDL_DestroyWindow(window);
    }
    const SdlLibrary& call;
    SDL_Window* window = nullptr;
};

std::unique_ptr<WindowHost> WindowHost::open(Window& window, const WindowHostOptions& options) {
    const SdlLibrary* library = sdlLibrary();
    if (!library) return nullptr;
    // The picture is composed in memory; the window system's own image transfer shows it. SDL
    // would otherwise put it through an OpenGL texture, which on a machine without a graphics
    // card starts a software renderer that compiles its shaders first (about a second). The
    // environment variable SDL_FRAMEBUFFER_ACCELERATION still decides when it is set.
    library->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (library->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    auto sdl = std::make_unique<Sdl>(*library);
    const double scale = options.displayScale > 0 ? options.displayScale : 1;
    const Rect b = window.bounds();
    sdl->window = library->SDL_CreateWindow(options.title.c_str(), options.x, options.y, int(std::lround(b.width * scale)),
                                   int(std::lround(b.height * scale)), SDL_WINDOW_SHOWN);
    if (!sdl->window) return nullptr;
    return std::unique_ptr<WindowHost>(new WindowHost(window, options, std::move(sdl)));
}

WindowHost::WindowHost(Window& window, const WindowHostOptions& options, std::unique_ptr<Sdl> sdl)
    : window_(window), options_(options), sdl_(std::move(sdl)), opener_(std::make_unique<DesktopOpener>()) {
    if (options_.displayScale <= 0) options_.displayScale = 1;
    ++openHosts;
    pointer_ = {window.bounds().width / 2, window.bounds().height / 2};
    Application::shared().setURLOpener([opener = opener_.get()](const std::string& url) { opener->open(url); });
}

WindowHost::~WindowHost() {
    Application::shared().setURLOpener({});
    --openHosts;
}

bool WindowHost::isShowing() { return openHosts > 0; }

ImagePtr WindowHost::present() {
    shown_ = composeScreen(window_, options_.displayScale, std::move(shown_));
    const ImagePtr& frame = shown_;
    cairo_surface_t* s = frame->surface();
    cairo_surface_flush(s);
    applyBrightness(s, Screen::main().brightness());
    const SdlLibrary& sdl = sdl_->call;
    SDL_Surface* source = sdl.SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(s), frame->pixelWidth(), frame->pixelHeight(), 32,
        cairo_image_surface_get_stride(s), SDL_PIXELFORMAT_ARGB8888);
    if (!source) return frame;
    sdl.SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (SDL_Surface* target = sdl.SDL_GetWindowSurface(sdl_->window)) {
        sdl.SDL_UpperBlit(source, nullptr, target, nullptr);   // what SDL_BlitSurface stands for
        sdl.SDL_UpdateWindowSurface(sdl_->window);
    }
    sdl.SDL_FreeSurface(source);
    return frame;
}

Point WindowHost::toPoints(int x, int y) const { return {x / options_.displayScale, y / options_.displayScale}; }

void WindowHost::pinch(Point centre, double ratio) {
    // Fingers 2 and 3: the mouse's own finger is 1.
    const double from = kPinchStartSpread / 2, to = from * ratio;
    window_.beginTouch(2, {centre.x, centre.y - from});
    window_.beginTouch(3, {centre.x, centre.y + from});
    window_.moveTouch(2, {centre.x, centre.y - to});
    window_.moveTouch(3, {centre.x, centre.y + to});
    window_.endTouch(2, {centre.x, centre.y - to});
    window_.endTouch(3, {centre.x, centre.y + to});
}

bool WindowHost::pumpEvents() {
    opener_->reapFinished();
    const SdlLibrary& sdl = sdl_->call;
    // The system keyboard follows the focus of our text inputs.
    if (Keyboard::isVisible() && !sdl.SDL_IsTextInputActive()) sdl.SDL_StartTextInput();
    if (!Keyboard::isVisible() && sdl.SDL_IsTextInputActive()) sdl.SDL_StopTextInput();
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e)) {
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
                pointer_ = toPoints(e.motion.x, e.motion.y);
                if (fingerDown_) window_.moveTouch(1, pointer_);
                break;
            case SDL_MOUSEWHEEL:
                if (fingerDown_ || e.wheel.y == 0) break;
                pinch(pointer_, e.wheel.y > 0 ? kWheelPinchRatio : 1 / kWheelPinchRatio);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !fingerDown_) break;
                fingerDown_ = false;
                window_.endTouch(1, toPoints(e.button.x, e.button.y));
                break;
            case SDL_TEXTINPUT: Keyboard::type(e.text.text); break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_BACKSPACE) Keyboard::deleteBackward();
                else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) Keyboard::pressReturn();
                else if (Keyboard::isVisible() || fingerDown_) break;  // "+" and "-" are text then
                else if (key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS) pinch(pointer_, kKeyPinchRatio);
                else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) pinch(pointer_, 1 / kKeyPinchRatio);
                break;
            }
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
