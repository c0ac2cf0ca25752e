// The window's input method, spoken to by the host itself in place of SDL's own client: SDL asks
// IBus about each key from inside its event pump and waits a fraction of a second for the answer;
// when the answer is late (a busy machine) it types the key as well as letting the input method
// take it, and the window stops meanwhile. Here each key waits, with the keys after it, until the
// input method answered whether it took it, while the loop runs on: a key it takes reaches the
// field only as the text it commits; the others are handled as typed, in the order they came.
// Keys are asked about as they come, without waiting for the answers before them (an input method
// answers in order), except one that may move the focus or the screen (Tab, Return, Escape, a
// Control or Alt shortcut): that one is asked alone, and the keys after it only once it is
// handled, so that they go where it moved the focus.
#pragma once

#include <SDL.h>
#include <foundation/RunLoop.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/InputMethodKey.h"

namespace ui {

class IBusInputContext;

// Main thread only, on the thread's run loop; made by the window host on X11 where an input method
// runs. While it lives, SDL's text input stays off (its own client is asked nothing) and the keys
// come here: the X key of each (keyMessage) and then SDL's event (key).
class WindowInputMethod {
public:
    // How the window handles keys and compositions.
    struct Host {
        // A key no input method took: what it does, and the text it types (empty: none).
        std::function<void(const SDL_KeyboardEvent& key, const std::string& text)> handleKey;
        // The composition and the caret in it, in characters; empty: none.
        std::function<void(const std::string& text, int caretCharacters)> compose;
        // Text the input method committed.
        std::function<void(const std::string& text)> commit;
    };

    // How long a key waits for the input method's answer (or for it to be ready), on the run
    // loop's clock. An input method is slow on a busy machine: IBus's Pinyin engine, on two cores
    // each running seven busy programs, took up to 36 s for a key. Past it the input method is
    // given up (its composition with it), the user is told, and keys type as they are until
    // another one starts.
    static constexpr double kAnswerPatienceSeconds = 60;
    // The alert that tells of an input method given up.
    static constexpr const char* kGivenUpTitle = "提示";
    static constexpr const char* kGivenUpMessage = "输入法没有响应，按键改为直接输入";

    // Null where no input method runs for the X display `display`.
    static std::unique_ptr<WindowInputMethod> find(const char* display, Host host);
    ~WindowInputMethod();
    WindowInputMethod(const WindowInputMethod&) = delete;
    WindowInputMethod& operator=(const WindowInputMethod&) = delete;

    // A window-system message SDL handed on: an X key, whose SDL event comes next.
    void keyMessage(const SDL_SysWMmsg& message);
    // A key SDL gave. Handled in turn, after the keys before it; asked about first while a text
    // input has the focus and the input method is ready.
    void key(const SDL_KeyboardEvent& event);
    // Whether the window's text input has the keyboard's focus: the keyboard is up in the window
    // that has the desktop's focus. Looks for an input method started since, when it gets it.
    void setFocused(bool focused);
    // The window got the desktop's focus (SDL's own client has told the input method so for its
    // context): this context takes the focus back where a text input has it.
    void windowFocused();
    // The focus moved to another text input: the composition under way is given up.
    void reset();
    // Where the caret shows, in the screen's pixels.
    void placeCaret(int x, int y, int width, int height);

private:
    struct HeldKey {
        SDL_KeyboardEvent event;
        std::optional<InputMethodKey> key;   // none: SDL's own (no X key behind it)
        enum class State { Waiting, Asked, Answered } state = State::Waiting;
        uint64_t question = 0;   // while asked
        bool taken = false;      // once answered
    };
    // What becomes of a key now: asked about, held until the input method is ready, or typed as it
    // is (no text input has the focus, no input method runs, or SDL made the key).
    enum class Turn { Ask, Wait, TypeAsItIs };
    WindowInputMethod(const char* display, Host host);
    void connect();
    void lost();
    Turn turnOf(const HeldKey& key) const;
    // Hands on, in order, the keys at the front whose fate is known, then asks about those after
    // them that may be asked.
    void next();
    void handOnDecided();
    void askWhatMayBeAsked();
    void answered(uint64_t question, bool taken);
    // The keys asked about are the window's again (the input method went): typed as they are.
    void takeBackAsked();
    void giveUp();
    void handle(const HeldKey& key);

    std::string display_;
    Host host_;
    std::unique_ptr<IBusInputContext> context_;
    std::string address_;          // where the context's input method listens
    std::string givenUpAddress_;   // one that did not answer: not asked again
    bool focused_ = false;
    struct Caret {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Caret> caret_;
    std::optional<InputMethodKey> lastKey_;   // the X key whose SDL event comes next
    std::deque<HeldKey> held_;                // the keys in the order they came
    uint64_t question_ = 0;                   // the last one asked
    // The patience of the first key held, and which key that was (its question; ~0 for one
    // waiting for the input method to be ready).
    foundation::Timer patience_;
    std::optional<uint64_t> patienceFor_;
};

}  // namespace ui
