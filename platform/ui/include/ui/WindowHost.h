// The desktop host: shows the composed screen in an SDL2 window and turns the
// mouse into a finger and the keyboard into typing. Nothing in the view layer
// includes this; only programs that open a window do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Geometry.h"
#include "ui/Image.h"

struct SDL_KeyboardEvent;
union SDL_Event;

namespace ui {

class DesktopOpener;
class TextInput;
class Window;
class WindowInputMethod;
class X11Clipboard;
struct SdlLibrary;

struct WindowHostOptions {
    std::string title = "Miravel";
    // Window pixels per point, as asked; the picture is composed at the scale the window opens at.
    // That is the asked one where the window, with the frame the desktop gives it (its title bar,
    // read once it shows), fits the usable part of the display at it, else the largest of 2, 1.5
    // and 1 below it that fits (the smallest where none does), with a warning in the log: a window
    // whose bottom lies off the screen hides the controls there. 0 or less: the largest of 2, 1.5
    // and 1 that fits.
    double displayScale = 1;
    int x = 0;
    int y = 0;
    // The SDL functions the host calls, living as long as it; null: SDL2's own, loaded with the
    // first window (a test stands in for some to see what the host asks of SDL).
    const SdlLibrary* sdl = nullptr;
};

// Main thread only. Opens no window without a display: open() then returns null, also where SDL
// would fall back to its offscreen or dummy driver (unless SDL_VIDEODRIVER asks for it). While it
// lives, the addresses the application opens go to the desktop's opener ("xdg-open").
//
// The mouse is a finger: the left button puts it down, a drag moves it. A wheel notch scrolls the
// scroll view under the pointer (lists, pages, text) by kWheelStep points; over a view that zooms
// instead (the map, a zooming scroll view) it is, like "+" or "-" while no text is being typed, a
// pinch of two fingers one above the other around the pointer, spreading for a zoom in and closing
// for a zoom out (the map view zooms by half a level a notch, a whole level a key). Escape goes
// back a step as the program says (setGoBack). Typed text, Return, Backspace, Delete, the arrow
// keys (with Shift: selecting), Home, End, Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V and an input method's
// composition (whole, however long, with the input method's caret in it) go to the focused text
// input (Keyboard), whose caret the input method is told before text input starts and as it
// moves, or to an alert or sheet while one is up. On X11 where IBus runs the host is its client
// itself (WindowInputMethod), asking it about each key without waiting on it: a key it takes
// reaches the input only as the text it commits, the others are typed in the order they came,
// and a click waits for the keys before it, which go to the input they were typed in. A click
// with Shift held extends the selection; Tab and Shift+Tab move the focus between a form's text
// inputs. While it lives the general pasteboard is
// the desktop's clipboard.
//
// The window keeps its size; should the desktop resize it all the same, the picture is scaled to
// fill it and the mouse follows. Frames are composed and shown only when the screen changed
// (ScreenChanges.h), an animation runs or the status bar's clock turned: a still screen costs nothing.
class WindowHost {
public:
    // How far the pinch fingers end apart, relative to where they began.
    static constexpr double kWheelPinchRatio = 1.4142135623730951;  // half a level a notch
    static constexpr double kKeyPinchRatio = 2;                     // a whole level a key
    static constexpr double kPinchStartSpread = 40;                  // points
    static constexpr double kWheelStep = 40;                         // points a notch scrolls
    static constexpr double kFrameSeconds = 1.0 / 60;                // the display's refresh
    // The alert that tells of a paste refused: a copied text past the 16 MB a paste takes, or a
    // program holding it that did not answer.
    static constexpr const char* kPasteRefusedTitle = "提示";
    static constexpr const char* kPasteTooLargeMessage = "复制的文字超过 16 MB，无法粘贴";
    static constexpr const char* kPasteNotAnsweredMessage = "复制文字的程序没有响应，未能粘贴";

    // Starts loading what a window needs (SDL2 and the libraries it brings) on a thread of its
    // own, for a program that will open one: open() then finds it loaded, or waits for it.
    static void prepare();
    static std::unique_ptr<WindowHost> open(Window& window, const WindowHostOptions& options = {});
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Composes the screen and shows it; returns the picture shown.
    ImagePtr present();
    // Composes and shows the screen only when it may look different from the picture shown (or the
    // window lost that picture); true when it did.
    bool presentIfChanged();
    // Window pixels per point, as opened.
    double displayScale() const { return options_.displayScale; }
    // What Escape does: a step back, as the program goes back (unset: nothing). Not while the
    // mouse's finger is down.
    void setGoBack(std::function<void()> goBack) { goBack_ = std::move(goBack); }
    // Handles pending mouse, keyboard and window events; false once the window was closed.
    bool pumpEvents();
    // Runs the current run loop until the window closes or stop() is called: handles input as it
    // comes and shows a frame where the screen changed, at most kFrameSeconds apart (the display
    // rate, while something moves). In between it sleeps until input, a due timer or work posted
    // to the loop wakes it. Input is read after each run of the loop's work and after each frame,
    // so the work and the composition of a long frame are two steps, not one.
    void run();
    void stop() { running_ = false; }

    // True while a window host is open: what the user sees and hears then goes to the desktop.
    static bool isShowing();

private:
    struct Sdl;
    WindowHost(Window& window, const WindowHostOptions& options, std::unique_ptr<Sdl> sdl);
    Point toPoints(int x, int y) const;
    Point toPixels(Point p) const;
    // Tells the input method where the focused input's caret is, as the next frame shows it: when
    // the screen changed, or `always`.
    void placeInputMethod(bool always);
    // An input method's composition: its text and its caret, in characters.
    void compose(const char* text, int caretCharacters);
    // Where an input method runs on X11, the host speaks to it itself (WindowInputMethod), SDL's
    // text input off: looked for as the window opens and again when a text input gets the focus.
    void findInputMethod();
    // Keeps the input method told whether a text input has the focus, and where it moved.
    void followTextInput();
    // A key as typed: what it does (`text`, where SDL does not send it as text input, it types).
    void handleKey(const SDL_KeyboardEvent& key, const std::string& text);
    // A button, motion or wheel of the mouse.
    void handleMouse(const SDL_Event& event);
    // Input that may move the focus other than a key (a click, the window's focus): handled after
    // the keys before it that the input method still holds, so that what they bring goes to the
    // field they were typed in.
    void inTurn(std::function<void()> handle);
    // Ctrl+V: on X11 the clipboard's owner is asked for its text without waiting for it (some send
    // a long text in pieces, which SDL's reading misses), and the text is pasted when it came
    // whole; elsewhere SDL reads it at once.
    void paste();
    // Pastes for each Ctrl+V pressed meanwhile `text`, as the owner gave it (null: as SDL reads it).
    void pasteArrived(std::optional<std::string> text);
    // Nothing is pasted: an alert in the window tells why.
    void pasteRefused(const char* message);
    // The reader of the X display's clipboard, opened at the first paste; null off X11.
    X11Clipboard* desktopClipboard();
    // Two fingers around the point, above and below it, spreading (ratio above 1) or closing.
    void pinch(Point centre, double ratio);
    // A wheel turned by whole notches (positive: away from the user) with the pointer at `at`.
    void wheel(Point at, int notchesX, int notchesY);
    void goBack();
    // Puts the composed picture into the window, scaled to the window's size.
    void show(const Image& frame);
    bool screenChanged() const;
    // How long run() may sleep while nothing comes: until `nextFrame` where a frame would show
    // something new (the screen changed, the window lost its picture), else until the status
    // bar's clock turns.
    double secondsToWait(double nextFrame) const;

    Window& window_;
    WindowHostOptions options_;
    std::unique_ptr<Sdl> sdl_;
    std::unique_ptr<DesktopOpener> opener_;
    bool running_ = false;
    bool fingerDown_ = false;
    Point pointer_;  // the mouse's last place over the window
    ImagePtr shown_;  // the last screen, composed over again when no caller kept it
    uint64_t composedChanges_ = 0;   // the screen's change count when it was last composed
    int64_t composedMinute_ = -1;    // the status bar clock's minute then
    bool reshow_ = false;            // the window lost its picture (exposed, resized)
    Size windowPixels_;              // the window's size in pixels
    std::unique_ptr<X11Clipboard> clipboard_;
    bool clipboardOpened_ = false;
    int pastesAsked_ = 0;                   // Ctrl+V pressed while the text is on its way
    const TextInput* pasteInto_ = nullptr;  // where the focus was then; never dereferenced
    std::optional<std::string> pasted_;     // the owner's text, while it is pasted
    std::function<void()> goBack_;
    uint64_t inputMethodPlacedAt_ = ~uint64_t(0);   // the screen's change count when the input method was placed
    std::unique_ptr<WindowInputMethod> inputMethod_;   // null: SDL's own text input
    bool windowFocused_ = true;          // the desktop's keyboard focus, until SDL tells otherwise
    bool keyboardWasVisible_ = false;    // at the last pump: a text input getting the focus shows
    const TextInput* composingIn_ = nullptr;   // the input the input method works for; never dereferenced
};

}  // namespace ui
