#include "ui/WindowHost.h"

#include <cairo.h>
#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/DesktopOpener.h"
#include "host/DisplayConnection.h"
#include "host/WindowInputMethod.h"
#include "host/X11Clipboard.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Compositor.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"
#include "ui/ScreenChanges.h"
#include "ui/ScrollView.h"
#include "ui/SdlLibrary.h"
#include "ui/Window.h"

namespace ui {
namespace {

int openHosts = 0;   // main thread only

// The screen's brightness on the picture: 0.5, the start value, shows it as composed; the
// dimmest setting keeps a quarter of the light, the brightest lifts it by three quarters.
void applyBrightness(const Image& picture, double brightness) {
    const double gain = 0.25 + 1.5 * brightness;
    if (gain == 1) return;
    cairo_surface_t* surface = picture.surface();
    cairo_surface_flush(surface);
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
    picture.pixelsWritten();
}

// The status bar shows the wall clock's hours and minutes: a new minute is a change of the screen.
int64_t statusBarMinute() {
    const auto wall = foundation::RunLoop::current().clock().wallTime();
    return std::chrono::duration_cast<std::chrono::minutes>(wall.time_since_epoch()).count();
}

// The window's scales, largest first: the phone's own 2x, then the steps a desktop offers.
constexpr double kOfferedScales[] = {2, 1.5, 1};

std::string pixelSize(Size points, double scale) {
    return std::to_string(std::lround(points.width * scale)) + "x" + std::to_string(std::lround(points.height * scale));
}

std::string scaleText(double scale) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", scale);
    return text;
}

// The asked scale where the window, with its frame (title bar and borders: `frame` pixels wide
// and high), fits the usable part of the first display at it (none asked: 2); else the largest
// offered below it that fits, with a warning. A window whose bottom lies off the screen hides the
// controls there (a reader's page buttons, a video's bar) and cannot be resized to bring them
// back, so an asked scale that does not fit is not taken. Where none fits, the smallest, with a
// warning; where the display's size is unknown, the asked scale, else 1.
struct FittingScale {
    double scale = 1;
    std::string warning;   // empty: none
};

FittingScale fittingScale(const SdlLibrary& sdl, Size points, double asked, Size frame) {
    SDL_Rect usable{};
    if (sdl.SDL_GetDisplayUsableBounds(0, &usable) != 0) return {asked > 0 ? asked : 1, {}};
    const auto fits = [&](double scale) {
        return std::lround(points.width * scale) + frame.width <= usable.w &&
               std::lround(points.height * scale) + frame.height <= usable.h;
    };
    std::vector<double> tried;
    if (asked > 0) tried.push_back(asked);
    for (const double offered : kOfferedScales)
        if (asked <= 0 || offered < asked) tried.push_back(offered);
    std::string display = std::to_string(usable.w) + "x" + std::to_string(usable.h);
    if (frame.width > 0 || frame.height > 0)
        display += " less its frame's " + pixelSize(frame, 1);
    const auto chosen = std::find_if(tried.begin(), tried.end(), fits);
    if (chosen == tried.end()) {
        const double smallest = tried.back();
        return {smallest, "window: it does not fit the display's usable " + display + " even at scale " +
                              scaleText(smallest) + " (" + pixelSize(points, smallest) + "): its bottom lies off the screen"};
    }
    if (asked > 0 && *chosen != asked)
        return {*chosen, "window: at scale " + scaleText(asked) + " (" + pixelSize(points, asked) +
                             ") it does not fit the display's usable " + display + "; it opens at scale " +
                             scaleText(*chosen) + " (" + pixelSize(points, *chosen) + ")"};
    return {*chosen, {}};
}

// The pixels the desktop's frame adds to a shown window (its title bar and borders); none where
// SDL cannot tell.
Size frameOf(const SdlLibrary& sdl, SDL_Window* window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (sdl.SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return {};
    return {double(std::max(0, left) + std::max(0, right)), double(std::max(0, top) + std::max(0, bottom))};
}

// SDL falls back to a driver that shows nothing where no display answers; a window there would
// keep the program running unseen. Such a driver serves only when SDL_VIDEODRIVER names it.
bool showsNothingUnasked(const char* driver) {
    if (!driver) return true;
    const std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    std::string_view rest = asked ? asked : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        if (rest.substr(0, comma) == name) return false;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return true;
}

// The caret's keys while a text input has the focus.
std::optional<CaretMove> caretMoveOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT: return CaretMove::Left;
        case SDLK_RIGHT: return CaretMove::Right;
        case SDLK_UP: return CaretMove::Up;
        case SDLK_DOWN: return CaretMove::Down;
        case SDLK_HOME: return CaretMove::LineStart;
        case SDLK_END: return CaretMove::LineEnd;
        default: return std::nullopt;
    }
}

// Ctrl with A, C, X or V while a text input has the focus.
std::optional<EditCommand> editCommandOf(const SDL_Keysym& key) {
    if (!(key.mod & KMOD_CTRL)) return std::nullopt;
    switch (key.sym) {
        case SDLK_a: return EditCommand::SelectAll;
        case SDLK_c: return EditCommand::Copy;
        case SDLK_x: return EditCommand::Cut;
        case SDLK_v: return EditCommand::Paste;
        default: return std::nullopt;
    }
}

// The byte offset of a character count into UTF-8 text (the input method counts characters).
size_t byteOfCharacter(std::string_view utf8, int characters) {
    size_t at = 0;
    for (int n = 0; n < characters && at < utf8.size(); ++n)
        do ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80);
    return at;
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

void WindowHost::prepare() { preloadSdlLibrary(); }

std::unique_ptr<WindowHost> WindowHost::open(Window& window, const WindowHostOptions& options) {
    const SdlLibrary* library = options.sdl ? options.sdl : sdlLibrary();
    if (!library) return nullptr;
    // The picture is composed in memory; the window system's own image transfer shows it. SDL
    // would otherwise put it through an OpenGL texture, which on a machine without a graphics
    // card starts a software renderer that compiles its shaders first (about a second). The
    // environment variable SDL_FRAMEBUFFER_ACCELERATION still decides when it is set.
    library->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A composition comes whole, with the input method's caret in it (SDL_TEXTEDITING_EXT where
    // it is too long for an event's own text), not in pieces of 31 bytes that each say only
    // where they begin.
    library->SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (library->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    if (showsNothingUnasked(library->SDL_GetCurrentVideoDriver())) {
        library->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    auto sdl = std::make_unique<Sdl>(*library);
    const Rect b = window.bounds();
    WindowHostOptions chosen = options;
    // The frame the desktop gives a window is known once one shows: the window opens at the scale
    // that fits without it, and shrinks to the one that fits with it.
    FittingScale fitting = fittingScale(*library, b.size(), options.displayScale, {});
    chosen.displayScale = fitting.scale;
    // Not resizable: the window is the phone's screen at a fixed density.
    sdl->window = library->SDL_CreateWindow(chosen.title.c_str(), chosen.x, chosen.y,
                                            int(std::lround(b.width * chosen.displayScale)),
                                            int(std::lround(b.height * chosen.displayScale)), SDL_WINDOW_HIDDEN);
    if (!sdl->window) return nullptr;
    library->SDL_ShowWindow(sdl->window);
    if (const Size frame = frameOf(*library, sdl->window); frame.width > 0 || frame.height > 0) {
        fitting = fittingScale(*library, b.size(), options.displayScale, frame);
        if (fitting.scale != chosen.displayScale) {
            chosen.displayScale = fitting.scale;
            library->SDL_SetWindowSize(sdl->window, int(std::lround(b.width * chosen.displayScale)),
                                       int(std::lround(b.height * chosen.displayScale)));
        }
    }
    if (!fitting.warning.empty()) foundation::log::warning(fitting.warning);
    return std::unique_ptr<WindowHost>(new WindowHost(window, chosen, std::move(sdl)));
}

WindowHost::WindowHost(Window& window, const WindowHostOptions& options, std::unique_ptr<Sdl> sdl)
    : window_(window), options_(options), sdl_(std::move(sdl)), opener_(std::make_unique<DesktopOpener>()) {
    ++openHosts;
    windowPixels_ = {double(std::lround(window.bounds().width * options_.displayScale)),
                     double(std::lround(window.bounds().height * options_.displayScale))};
    pointer_ = {window.bounds().width / 2, window.bounds().height / 2};
    Application::shared().setURLOpener([opener = opener_.get()](const std::string& url) { opener->open(url); });
    // Copied text goes to the desktop's clipboard and pasted text comes from it: as its owner
    // sent it (paste()), else as SDL reads it.
    const SdlLibrary& call = sdl_->call;
    Pasteboard::general().setStore({[this, &call] {
                                        if (pasted_) return *pasted_;
                                        char* text = call.SDL_GetClipboardText();
                                        std::string copy = text ? text : "";
                                        call.SDL_free(text);
                                        return copy;
                                    },
                                    [&call](const std::string& text) { call.SDL_SetClipboardText(text.c_str()); }});
    findInputMethod();
}

WindowHost::~WindowHost() {
    inputMethod_.reset();
    Pasteboard::general().setStore({});
    clipboard_.reset();
    Application::shared().setURLOpener({});
    --openHosts;
}

bool WindowHost::isShowing() { return openHosts > 0; }

ImagePtr WindowHost::present() {
    shown_ = composeScreen(window_, options_.displayScale, std::move(shown_));
    // Read after composing: what layout and drawing change while composing is in this picture.
    composedChanges_ = screenChangeCount();
    composedMinute_ = statusBarMinute();
    reshow_ = false;
    applyBrightness(*shown_, Screen::main().brightness());
    show(*shown_);
    return shown_;
}

bool WindowHost::screenChanged() const {
    return screenChangeCount() != composedChanges_ || anyAnimationRunning() ||
           statusBarMinute() != composedMinute_;
}

bool WindowHost::presentIfChanged() {
    if (!shown_ || screenChanged()) {
        present();
        return true;
    }
    if (!reshow_) return false;
    reshow_ = false;
    show(*shown_);
    return true;
}

void WindowHost::show(const Image& frame) {
    cairo_surface_t* s = frame.surface();
    const SdlLibrary& sdl = sdl_->call;
    SDL_Surface* source = sdl.SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(s), frame.pixelWidth(), frame.pixelHeight(), 32,
        cairo_image_surface_get_stride(s), SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    sdl.SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (SDL_Surface* target = sdl.SDL_GetWindowSurface(sdl_->window)) {
        windowPixels_ = {double(target->w), double(target->h)};
        // What SDL_BlitSurface and SDL_BlitScaled stand for; a window the desktop resized gets
        // the whole picture scaled to it, neither cropped nor framed.
        if (target->w == frame.pixelWidth() && target->h == frame.pixelHeight()) {
            sdl.SDL_UpperBlit(source, nullptr, target, nullptr);
        } else {
            SDL_Rect whole{0, 0, target->w, target->h};
            sdl.SDL_UpperBlitScaled(source, nullptr, target, &whole);
        }
        sdl.SDL_UpdateWindowSurface(sdl_->window);
    }
    sdl.SDL_FreeSurface(source);
}

Point WindowHost::toPoints(int x, int y) const {
    const Rect b = window_.bounds();
    if (windowPixels_.width <= 0 || windowPixels_.height <= 0) return {x / options_.displayScale, y / options_.displayScale};
    return {x * b.width / windowPixels_.width, y * b.height / windowPixels_.height};
}

Point WindowHost::toPixels(Point p) const {
    const Rect b = window_.bounds();
    if (windowPixels_.width <= 0 || windowPixels_.height <= 0) return {p.x * options_.displayScale, p.y * options_.displayScale};
    return {p.x * windowPixels_.width / b.width, p.y * windowPixels_.height / b.height};
}

void WindowHost::wheel(Point at, int notchesX, int notchesY) {
    for (View* v = window_.hitTest(at, nullptr); v; v = v->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        if (!scroll) continue;
        auto delegate = scroll->delegate();
        const bool zooms = scroll->maximumZoomScale() > scroll->minimumZoomScale() && delegate &&
                           delegate->viewForZoomingInScrollView(*scroll);
        if (zooms) break;   // the notch zooms it, as for the map
        const Point lo = scroll->minimumContentOffset(), hi = scroll->maximumContentOffset();
        if (!scroll->isScrollEnabled() || (hi.x <= lo.x && hi.y <= lo.y)) continue;   // an outer one may scroll
        const Point from = scroll->contentOffset();
        scroll->setContentOffset({std::clamp(from.x - notchesX * kWheelStep, lo.x, hi.x),
                                  std::clamp(from.y - notchesY * kWheelStep, lo.y, hi.y)});
        return;
    }
    if (notchesY != 0) pinch(at, std::pow(kWheelPinchRatio, notchesY));
}

void WindowHost::goBack() {
    if (!fingerDown_ && goBack_) goBack_();
}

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
    followTextInput();
    const SdlLibrary& sdl = sdl_->call;
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    reshow_ = true;
                if (e.window.event == SDL_WINDOWEVENT_MOVED)
                    inputMethodPlacedAt_ = ~uint64_t(0);   // the caret moved on the screen with it
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    const bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    // SDL's own client took the input method's focus for its context just now:
                    // this one's is claimed back at once, for the keys it still answers.
                    if (focused && inputMethod_) inputMethod_->windowFocused();
                    inTurn([this, focused] {
                        windowFocused_ = focused;
                        followTextInput();
                    });
                }
                break;
            case SDL_SYSWMEVENT:
                if (inputMethod_ && e.syswm.msg) inputMethod_->keyMessage(*e.syswm.msg);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEWHEEL: inTurn([this, e] { handleMouse(e); }); break;
            case SDL_TEXTINPUT: Keyboard::type(e.text.text); break;
            case SDL_TEXTEDITING: compose(e.edit.text, e.edit.start); break;
            case SDL_TEXTEDITING_EXT:
                compose(e.editExt.text, e.editExt.start);
                sdl.SDL_free(e.editExt.text);   // the event's own copy, ours to free
                break;
            case SDL_KEYUP:
            case SDL_KEYDOWN:
                if (inputMethod_) {
                    inputMethod_->key(e.key);
                } else {
                    handleKey(e.key, {});   // its text comes as SDL_TEXTINPUT
                }
                break;
            default: break;
        }
    }
    // Last, as the loop waits next: a paste asked above may have had its answer taken off the
    // connection already, which the wait would then not see arrive.
    if (clipboard_) clipboard_->handleQueued();
    return true;
}

void WindowHost::inTurn(std::function<void()> handle) {
    if (!inputMethod_) return handle();
    inputMethod_->inTurn([this, handle = std::move(handle)] {
        handle();
        // Where it moved the focus, the input method hears of it before the keys after it.
        followTextInput();
    });
}

void WindowHost::handleMouse(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) return;
            fingerDown_ = true;
            window_.beginTouch(1, toPoints(e.button.x, e.button.y));
            return;
        case SDL_MOUSEMOTION:
            pointer_ = toPoints(e.motion.x, e.motion.y);
            if (fingerDown_) window_.moveTouch(1, pointer_);
            return;
        case SDL_MOUSEWHEEL: {
            if (fingerDown_) return;
            const int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            wheel(pointer_, -flip * e.wheel.x, flip * e.wheel.y);   // SDL counts x to the right
            return;
        }
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT || !fingerDown_) return;
            fingerDown_ = false;
            window_.endTouch(1, toPoints(e.button.x, e.button.y));
            return;
        default: return;
    }
}

void WindowHost::handleKey(const SDL_KeyboardEvent& event, const std::string& text) {
    // Shift as it was at each key in turn (SDL's own state is the latest): a Shift+click extends a
    // selection.
    Keyboard::setShiftHeld(event.keysym.mod & KMOD_SHIFT);
    if (event.type != SDL_KEYDOWN) return;
    const SDL_Keycode key = event.keysym.sym;
    if (key == SDLK_ESCAPE) goBack();
    else if (key == SDLK_BACKSPACE) Keyboard::deleteBackward();
    else if (key == SDLK_DELETE) Keyboard::deleteForward();
    else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) Keyboard::pressReturn();
    else if (const std::optional<CaretMove> move = caretMoveOf(key))
        Keyboard::moveCaret(*move, event.keysym.mod & KMOD_SHIFT);
    else if (const std::optional<EditCommand> command = editCommandOf(event.keysym))
        *command == EditCommand::Paste ? paste() : void(Keyboard::perform(*command));
    else if (key == SDLK_TAB)
        Keyboard::moveFocus((event.keysym.mod & KMOD_SHIFT) ? FocusMove::Previous : FocusMove::Next);
    else if (Keyboard::isVisible() || fingerDown_) {
        if (!text.empty()) Keyboard::type(text);   // "+" and "-" are text then
    }
    else if (key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS) pinch(pointer_, kKeyPinchRatio);
    else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) pinch(pointer_, 1 / kKeyPinchRatio);
}

void WindowHost::findInputMethod() {
    const SdlLibrary& sdl = sdl_->call;
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    if (inputMethod_ || !driver || std::string_view(driver) != "x11") return;
    inputMethod_ = WindowInputMethod::find(std::getenv("DISPLAY"), {
        .handleKey =
            [this](const SDL_KeyboardEvent& key, const std::string& text) {
                handleKey(key, text);
                // Where the key moved the focus, the input method hears of it before the key
                // after it (its composition given up, not carried into the other input).
                followTextInput();
            },
        .compose = [this](const std::string& text, int caret) { compose(text.c_str(), caret); },
        .commit = [](const std::string& text) { Keyboard::type(text); },
    });
    if (!inputMethod_) return;
    // The X key behind each SDL key event: what the input method is asked about.
    sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    inputMethodPlacedAt_ = ~uint64_t(0);
}

void WindowHost::followTextInput() {
    const SdlLibrary& sdl = sdl_->call;
    const bool visible = Keyboard::isVisible();
    if (visible && !std::exchange(keyboardWasVisible_, true)) findInputMethod();
    if (!visible) keyboardWasVisible_ = false;
    if (inputMethod_) {
        // SDL's own client is asked about no key: SDL sends keys to it only while its text input is on.
        if (sdl.SDL_IsTextInputActive()) sdl.SDL_StopTextInput();
        if (const TextInput* input = Keyboard::activeInput(); input != composingIn_) {
            if (composingIn_ && input) inputMethod_->reset();   // not carried into another input
            composingIn_ = input;
        }
        placeInputMethod(false);
        inputMethod_->setFocused(visible && windowFocused_);
        return;
    }
    // The system keyboard follows the focus of our text inputs; the input method opens where the
    // caret is.
    if (visible && !sdl.SDL_IsTextInputActive()) {
        placeInputMethod(true);
        sdl.SDL_StartTextInput();
    }
    if (!visible && sdl.SDL_IsTextInputActive()) sdl.SDL_StopTextInput();
    placeInputMethod(false);
}

X11Clipboard* WindowHost::desktopClipboard() {
    if (!clipboardOpened_) {
        clipboardOpened_ = true;
        const char* driver = sdl_->call.SDL_GetCurrentVideoDriver();
        if (driver && std::string_view(driver) == "x11") clipboard_ = X11Clipboard::open();
    }
    return clipboard_.get();
}

void WindowHost::paste() {
    X11Clipboard* clipboard = desktopClipboard();
    if (!Keyboard::activeInput() || !clipboard) {
        Keyboard::perform(EditCommand::Paste);
        return;
    }
    ++pastesAsked_;
    if (clipboard->isReading()) return;   // pasted with the text on its way
    pasteInto_ = Keyboard::activeInput();
    const bool asked = clipboard->read([this](X11Clipboard::Outcome outcome, std::string text) {
        switch (outcome) {
            case X11Clipboard::Outcome::Text: return pasteArrived(std::move(text));
            case X11Clipboard::Outcome::Nothing: return pasteArrived(std::string());
            case X11Clipboard::Outcome::TooLarge:
                foundation::log::warning("clipboard: the copied text is larger than the ",
                                         X11Clipboard::kMaxBytes >> 20, " MB a paste takes; nothing was pasted");
                return pasteRefused(kPasteTooLargeMessage);
            case X11Clipboard::Outcome::NoAnswer:
                foundation::log::warning("clipboard: the program holding the copied text did not answer within ",
                                         X11Clipboard::kPatienceSeconds, " s; nothing was pasted");
                return pasteRefused(kPasteNotAnsweredMessage);
        }
    });
    // No client owns the clipboard: SDL reads what is left of it without asking anyone.
    if (!asked) pasteArrived(std::nullopt);
}

void WindowHost::pasteRefused(const char* message) {
    pastesAsked_ = 0;
    // Said where the user looks, as the program's other refusals are: the field only stays as it was.
    auto alert = std::make_shared<AlertView>(kPasteRefusedTitle, message, std::weak_ptr<AlertViewDelegate>(), "确定");
    alert->show();
}

void WindowHost::pasteArrived(std::optional<std::string> text) {
    const int pastes = std::exchange(pastesAsked_, 0);
    // Where the focus still is: a paste does not follow it into another field.
    if (Keyboard::activeInput() != pasteInto_) return;
    pasted_ = std::move(text);
    for (int n = 0; n < pastes; ++n) Keyboard::perform(EditCommand::Paste);
    pasted_.reset();
}

void WindowHost::compose(const char* text, int caretCharacters) {
    const std::string composed = text ? text : "";
    Keyboard::setMarkedText(composed, byteOfCharacter(composed, caretCharacters));
}

void WindowHost::placeInputMethod(bool always) {
    TextInput* input = Keyboard::activeInput();
    if (!input || (!always && screenChangeCount() == inputMethodPlacedAt_)) return;
    // Where the next frame shows the caret: a field laid out only as it is composed (a search
    // bar's) would else give the input method the place it had before.
    window_.layoutIfNeeded();
    inputMethodPlacedAt_ = screenChangeCount();
    // The caret (and the composition) in window pixels: the input method's window goes under it.
    const Rect caret = input->caretRectInWindow();
    const Point topLeft = toPixels(caret.origin()), bottomRight = toPixels({caret.maxX(), caret.maxY()});
    SDL_Rect rect{int(std::lround(topLeft.x)), int(std::lround(topLeft.y)), int(std::lround(bottomRight.x - topLeft.x)),
                  int(std::lround(bottomRight.y - topLeft.y))};
    if (!inputMethod_) {
        sdl_->call.SDL_SetTextInputRect(&rect);
        return;
    }
    int windowX = 0, windowY = 0;   // the input method places its window on the screen
    sdl_->call.SDL_GetWindowPosition(sdl_->window, &windowX, &windowY);
    inputMethod_->placeCaret(windowX + rect.x, windowY + rect.y, rect.w, rect.h);
}

double WindowHost::secondsToWait(double nextFrame) const {
    const foundation::Clock& clock = foundation::RunLoop::current().clock();
    // A frame that would show something new comes at the display rate; one already due (no
    // frame shown yet by this loop: nextFrame is minus infinity) comes at once, never "forever".
    if (!shown_ || reshow_ || screenChanged()) return std::max(nextFrame - clock.now(), 0.0);
    const double wallSeconds = std::chrono::duration<double>(clock.wallTime().time_since_epoch()).count();
    return 60 - std::fmod(wallSeconds, 60);   // the status bar's clock turns
}

void WindowHost::run() {
    running_ = true;
    auto& loop = foundation::RunLoop::current();
    // Input wakes the loop as its timers and posted work do. Where the connection cannot be waited
    // on, input is looked for at the display rate instead.
    foundation::FdSource input;
    if (const int connection = displayConnectionDescriptor(sdl_->window); connection >= 0) {
        input = loop.addFdSource(connection, foundation::FdEvent::Readable, [&input](foundation::FdEvent events) {
            // pumpEvents reads it. A broken connection is SDL's to report; it is waited on no more.
            if (hasEvent(events, foundation::FdEvent::Error) || hasEvent(events, foundation::FdEvent::HangUp))
                input.remove();
        });
    }
    double nextFrame = -std::numeric_limits<double>::infinity();
    while (running_) {
        // Input between the loop's work and the frame that shows it: a touch waits behind one of
        // the two, never behind both.
        if (!pumpEvents()) break;
        const double now = loop.clock().now();
        // After the frame too: showing it may have read input from the connection, which the wait
        // below would then not see arrive.
        if (now >= nextFrame && presentIfChanged()) {
            nextFrame = now + kFrameSeconds;
            if (!pumpEvents()) break;
        }
        const double wait = input.isActive() ? secondsToWait(nextFrame) : kFrameSeconds;
        loop.runUntilWorkDone(foundation::kDefaultRunLoopMode, wait);
    }
    running_ = false;
}

}  // namespace ui
