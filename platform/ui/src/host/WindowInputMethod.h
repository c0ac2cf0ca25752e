// The window's input method, spoken to by the host itself in place of SDL's own client: SDL asks
// IBus about each key from inside its event pump and waits a fraction of a second for the answer;
// when the answer is late (a busy machine) it types the key as well as letting the input method
// take it, and the window stops meanwhile. Here each key waits, with the keys after it, until the
// input method answered whether it took it, while the loop runs on: a key it takes reaches the
// field only as the text it commits; the others are handled as typed, in the order they came.
// Keys are asked about as they come, without waiting for the answers before them (an input method
// answers in order), except one that may move the focus or the screen (Tab, Return, Escape, a
// Control or Alt shortcut): that one is asked alone, and the keys after it only once it is
// handled, so that they go where it moved the focus. A click, or the window's focus coming or
// going, waits the same way behind the keys before it: what those bring goes to the field they
// were typed in.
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
    // given up (its composition with it), the user is told, and keys type as they are until it
    // answers again (the keys after that are asked about) or a text input gets the focus (the
    // keys after that are asked about again, with the same patience).
    static constexpr double kAnswerPatienceSeconds = 60;
    // The alert that tells of an input method given up.
    static constexpr const char* kGivenUpTitle = "提示";
    static constexpr const char* kGivenUpMessage = "输入法没有响应，按键暂改为直接输入，输入法恢复或切换输入框后再用";

    // Null where no input method runs for the X display `display`.
    static std::unique_ptr<WindowInputMethod> find(const char* display, Host host);
    ~WindowInputMethod();
    WindowInputMethod(const WindowInputMethod&) = delete;
    WindowInputMethod& operator=(const WindowInputMethod&) = delete;

    // A window-system message SDL handed on: an X key, whose SDL event comes next.
    void keyMessage(const SDL_SysWMmsg& message);
    // A key SDL gave. Handled in turn, after the keys before it; asked about first while a text
    // input has the focus and the input method is ready. Where the input method's connection
    // ended, it is looked for again first.
    void key(const SDL_KeyboardEvent& event);
    // Input other than keys that may move the focus (a click, the window's focus coming or going):
    // `handle` runs now where no key is held, else once the keys before it are handled; the keys
    // after it wait for it as they wait for a key that moves on.
    void inTurn(std::function<void()> handle);
    // Whether the window's text input has the keyboard's focus: the keyboard is up in the window
    // that has the desktop's focus. When it gets it, an input method started since is looked for,
    // and one given up is asked again.
    void setFocused(bool focused);
    // The window got the desktop's focus (SDL's own client has told the input method so for its
    // context): this context takes the focus back where a text input has it.
    void windowFocused();
    // The focus moved to another text input: the composition under way is given up, and an input
    // method given up is asked again.
    void reset();
    // Where the caret shows, in the screen's pixels.
    void placeCaret(int x, int y, int width, int height);

private:
    // A key, or other input handled in turn (`other` set instead of a key).
    struct HeldInput {
        SDL_KeyboardEvent event{};
        std::optional<InputMethodKey> key{};   // none: SDL's own (no X key behind it)
        std::function<void()> other{};
        enum class State { Waiting, Asked, Answered } state = State::Waiting;
        uint64_t question = 0;   // while asked
        bool taken = false;      // once answered
    };
    // What becomes of a key now: asked about, held until the input method is ready, or typed as it
    // is (no text input has the focus, no input method runs or it was given up, or SDL made the
    // key). Other input is handled as it is.
    enum class Turn { Ask, Wait, TypeAsItIs };
    WindowInputMethod(const char* display, Host host);
    void connect();
    void lost();
    Turn turnOf(const HeldInput& input) const;
    // Hands on, in order, the input at the front whose fate is known, then asks about the keys
    // after it that may be asked.
    void next();
    void handOnDecided();
    void askWhatMayBeAsked();
    void answered(uint64_t question, bool taken);
    // The keys asked about are the window's again (the input method went or was given up): typed
    // as they are. Returns how many there were.
    int takeBackAsked();
    void giveUp();
    // A text input got the focus: an input method given up is asked again, one whose connection
    // ended is looked for again.
    void tryAgain();
    // Keys are asked about again; what it composed of the keys it was given up on is let go.
    void useAgain();
    // Whether what the input method sends now belongs to keys it was given up on, typed already.
    bool isLate() const { return lateAnswersOwed_ > 0; }
    void handle(const HeldInput& input);

    std::string display_;
    Host host_;
    std::unique_ptr<IBusInputContext> context_;
    // The context did not answer in time: keys type as they are until it answers or a text input
    // gets the focus.
    bool givenUp_ = false;
    int lateAnswersOwed_ = 0;   // answers still to come for keys it was given up on
    bool focused_ = false;
    struct Caret {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Caret> caret_;
    std::optional<InputMethodKey> lastKey_;   // the X key whose SDL event comes next
    std::deque<HeldInput> held_;              // the keys and other input in the order they came
    uint64_t question_ = 0;                   // the last one asked
    // The patience of the first key held, and which key that was (its question; ~0 for one
    // waiting for the input method to be ready).
    foundation::Timer patience_;
    std::optional<uint64_t> patienceFor_;
};

}  // namespace ui
