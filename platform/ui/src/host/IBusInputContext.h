// An input context of IBus's for the window, spoken to over its own message bus without waiting
// on it: a key is asked about and its answer comes on the run loop, with the composition and the
// committed text the input method sends meanwhile. Input methods that speak IBus's protocol for
// its clients (Fcitx 5 among them) serve the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/InputMethodKey.h"

struct DBusMessage;

namespace ui {

class DbusConnection;

// Main thread only, on the thread's run loop.
class IBusInputContext {
public:
    // What the input method sends, handed on as the loop runs, in the order it sent it.
    struct Events {
        std::function<void(const std::string& text)> commit;
        // Its composition and its caret in it, in characters; empty text: none is shown.
        std::function<void(const std::string& text, int caretCharacters)> compose;
        // The context is made: keys may be asked about.
        std::function<void()> ready;
        // A key it hands back, to be handled as typed.
        std::function<void(const InputMethodKey& key)> forwardKey;
        // The connection ended, or no context could be made: no event comes after it.
        std::function<void()> lost;
    };

    // Where the input method of the X display `display` listens: the environment's IBUS_ADDRESS,
    // else the address its daemon wrote for that display ($XDG_CONFIG_HOME/ibus/bus/...) while
    // the daemon that wrote it runs. Empty where none is found.
    static std::string findAddress(const char* display);
    // Connects to `address` and asks for a context; null where nothing listens there.
    static std::unique_ptr<IBusInputContext> open(const std::string& address, Events events);
    ~IBusInputContext();
    IBusInputContext(const IBusInputContext&) = delete;
    IBusInputContext& operator=(const IBusInputContext&) = delete;

    // Whether the context is made: keys are asked about only then.
    bool isReady() const { return !path_.empty(); }
    // Asks whether the input method takes `key`; `answered` is called on the loop with its answer
    // (false where it answered with an error), after what it sent while taking the key, and never
    // once this object went. Only while ready.
    void processKey(const InputMethodKey& key, std::function<void(bool taken)> answered);
    // The window's text input has the keyboard's focus, or no longer has it.
    void setFocused(bool focused);
    // Tells the input method again that this context has the focus, where it has: another
    // context of the window's (SDL's own client's, told of the window's focus as it comes) may
    // have taken it meanwhile, and keys asked about in a context without the focus go unanswered.
    void claimFocus();
    // The composition under way is given up.
    void reset();
    // Where the caret shows, in the screen's pixels: the input method's window goes under it.
    void setCaret(int x, int y, int width, int height);

private:
    IBusInputContext(std::unique_ptr<DbusConnection> connection, Events events);
    void created(DBusMessage* reply);
    void signal(DBusMessage* message);
    void showComposition();
    // A method call on the context; null where libdbus could not make one.
    DBusMessage* contextCall(const char* method) const;
    void sendFocus();
    void sendCaret();

    std::unique_ptr<DbusConnection> connection_;
    Events events_;
    std::string path_;   // the context's object path, once made
    bool focused_ = false;
    struct Caret {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Caret&) const = default;
    };
    Caret caret_;
    bool caretKnown_ = false;
    std::string composition_;
    int compositionCaret_ = 0;
    bool compositionVisible_ = false;
};

}  // namespace ui
