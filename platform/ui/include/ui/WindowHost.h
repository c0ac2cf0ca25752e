// The desktop host: shows the composed screen in an SDL2 window and turns the
// mouse into a finger and the keyboard into typing. Nothing in the view layer
// includes this; only programs that open a window do.
#pragma once

#include <memory>
#include <string>

#include "ui/Image.h"

namespace ui {

class DesktopOpener;
class Window;

struct WindowHostOptions {
    std::string title = "Miravel";
    // Window pixels per point; the picture is composed at this scale.
    double displayScale = 1;
    int x = 0;
    int y = 0;
};

// Main thread only. Opens no window without a display: open() then returns null. While it lives,
// the addresses the application opens go to the desktop's opener ("xdg-open").
//
// The mouse is a finger: the left button puts it down, a drag moves it. Two fingers come from
// the wheel and the keys: each wheel notch, and "+" or "-" while no text is being typed, is a
// pinch of two fingers one above the other around the pointer, spreading for a zoom in and
// closing for a zoom out (the map view zooms by half a level a notch, a whole level a key).
class WindowHost {
public:
    // How far the pinch fingers end apart, relative to where they began.
    static constexpr double kWheelPinchRatio = 1.4142135623730951;  // half a level a notch
    static constexpr double kKeyPinchRatio = 2;                     // a whole level a key
    static constexpr double kPinchStartSpread = 40;                  // points

    static std::unique_ptr<WindowHost> open(Window& window, const WindowHostOptions& options = {});
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Composes the screen and shows it; returns the picture shown.
    ImagePtr present();
    // Handles pending mouse, keyboard and window events; false once the window was closed.
    bool pumpEvents();
    // Shows frames and handles events about 60 times a second, running the
    // current run loop in between, until the window closes or stop() is called.
    void run();
    void stop() { running_ = false; }

    // True while a window host is open: what the user sees and hears then goes to the desktop.
    static bool isShowing();

private:
    struct Sdl;
    WindowHost(Window& window, const WindowHostOptions& options, std::unique_ptr<Sdl> sdl);
    Point toPoints(int x, int y) const;
    // Two fingers around the point, above and below it, spreading (ratio above 1) or closing.
    void pinch(Point centre, double ratio);

    Window& window_;
    WindowHostOptions options_;
    std::unique_ptr<Sdl> sdl_;
    std::unique_ptr<DesktopOpener> opener_;
    bool running_ = false;
    bool fingerDown_ = false;
    Point pointer_;  // the mouse's last place over the window
    ImagePtr shown_;  // the last screen, composed over again when no caller kept it
};

}  // namespace ui
