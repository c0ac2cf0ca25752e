// The desktop's clipboard read as X clients read a selection, without waiting on its owner: the
// owner of CLIPBOARD is asked for UTF-8 text and answers through the run loop, on a connection of
// the reader's own. Owners send a text past their request size a piece at a time (INCR: many from
// about 1 MB, some without saying its size), which SDL's own reading takes for no text at all. An
// owner sending pieces waits for each to be taken and answers no one else meanwhile: the pieces of
// a text given up (too large, or an owner gone quiet) are taken and let go unread until its end.
#pragma once

#include <foundation/RunLoop.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ui {

// Main thread only, on the thread's run loop. Xlib is loaded from the library SDL's X11 driver
// loaded; nothing here includes its headers.
class X11Clipboard {
public:
    enum class Outcome {
        Text,       // the text came whole
        Nothing,    // the owner has no text to give (a picture, say)
        TooLarge,   // more than kMaxBytes: nothing is kept
        NoAnswer,   // the owner went quiet for kPatienceSeconds
    };
    using Done = std::function<void(Outcome outcome, std::string text)>;

    // Ten times the largest texts pasted in practice (a chapter, a long log): what an entry can
    // still take, and a bound on what an owner that never stops can make the program hold.
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    // How long the owner may take for each answer (the first, then each piece), on the run
    // loop's clock, as SDL gives it for the whole.
    static constexpr double kPatienceSeconds = 1;

    // Null where Xlib cannot be loaded or the display (DISPLAY) not opened.
    static std::unique_ptr<X11Clipboard> open();
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Asks the owner for its text; `done` is called on the run loop once the outcome is known (not
    // from inside read()). False, and nothing asked, when no client owns the clipboard or a read
    // is under way.
    bool read(Done done);
    bool isReading() const { return static_cast<bool>(done_); }
    // Handles, during a read, what Xlib already took off the connection: it reads also while it
    // sends, and what it read then no longer makes the descriptor readable. Called as the
    // window's events are.
    void handleQueued();

private:
    struct Connection;
    explicit X11Clipboard(std::unique_ptr<Connection> connection);
    // Handles what the server sent: the owner's answer, each piece of an incremental one.
    void handleEvents();
    void answered();
    void pieceCame();
    // A piece sent to a requestor given up on: let go unread.
    void drainPiece();
    // Appends a property's bytes (deleting it, which asks an incremental owner for the next);
    // false when the text would pass kMaxBytes.
    bool takeProperty(std::string& into);
    void waitForOwner();
    void finish(Outcome outcome, std::string text = {});

    std::unique_ptr<Connection> x_;
    foundation::FdSource input_;
    foundation::Timer patience_;
    Done done_;
    bool incremental_ = false;
    std::string text_;
};

}  // namespace ui
