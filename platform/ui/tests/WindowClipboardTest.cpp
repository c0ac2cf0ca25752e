// Pasting from another program's copy on the test's Xvfb server: real X selections, answered by a
// client of the test's own as desktop programs answer them, and real Ctrl+V keys.
#include <gtest/gtest.h>

#include <foundation/Log.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "ui/AlertPanel.h"
#include "ui/TextField.h"

// Last: Xlib's names (Window, None, Bool ...) are macros and types the headers above also use.
// This file compiles apart from the others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ui {
namespace {

using testing::KeyWindow;
using testing::LogWarnings;
using testing::windowHostDisplay;
using testing::windowTestsCanRun;
using testing::xdotool;

// What a program that copied a text does on the display: it owns the clipboard and answers as
// common owners do, the text whole in the requestor's property while it fits one request, else
// announced with INCR and its least size and sent a piece at a time, each when the requestor
// deleted the one before, an empty piece last.
class CopyingProgram {
public:
    enum class Kind { AsDesktopProgramsDo, Silent, UnderstatingItsSize };

    CopyingProgram(std::string text, Kind kind) : text_(std::move(text)), kind_(kind) {}
    ~CopyingProgram() {
        if (display_) XCloseDisplay(display_);
    }
    // False where the display could not be opened or the clipboard not taken.
    bool takeTheClipboard() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        incr_ = XInternAtom(display_, "INCR", False);
        // The piece size common owners take: a quarter of the largest request, about 1 MB.
        long largest = XExtendedMaxRequestSize(display_);
        if (largest == 0) largest = XMaxRequestSize(display_);
        pieceBytes_ = size_t(largest) / 4;
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        return XGetSelectionOwner(display_, clipboard_) == window_;
    }
    int connection() const { return ConnectionNumber(display_); }
    size_t pieceBytes() const { return pieceBytes_; }
    // Handles what came, without waiting; `pieceSent` hears the count of the pieces of a text.
    void serve(const std::function<void(int)>& pieceSent) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionRequest) answer(event.xselectionrequest);
            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete && sending_ &&
                event.xproperty.window == requestor_ && event.xproperty.atom == property_) {
                sendPiece();
                pieceSent(pieces_);
            }
        }
        XFlush(display_);
    }

private:
    void answer(const XSelectionRequestEvent& request) {
        if (kind_ == Kind::Silent) return;
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.time = request.time;
        notify.xselection.property = None;
        if (request.target == utf8_) {
            notify.xselection.property = request.property;
            if (text_.size() <= pieceBytes_) {
                XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
            } else {
                // Told of the requestor's deletions before it can make one.
                XSelectInput(display_, request.requestor, PropertyChangeMask);
                const long atLeast = kind_ == Kind::UnderstatingItsSize ? long(pieceBytes_) : long(text_.size());
                XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&atLeast), 1);
                sending_ = true;
                requestor_ = request.requestor;
                property_ = request.property;
                sent_ = 0;
                pieces_ = 0;
            }
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &notify);
    }
    void sendPiece() {
        const size_t piece = std::min(pieceBytes_, text_.size() - sent_);
        XChangeProperty(display_, requestor_, property_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data() + sent_), int(piece));
        sent_ += piece;
        ++pieces_;
        if (piece == 0) sending_ = false;   // the empty piece ended it
    }

    std::string text_;
    Kind kind_;
    Display* display_ = nullptr;
    ::Window window_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, incr_ = 0;
    size_t pieceBytes_ = 0;
    bool sending_ = false;
    ::Window requestor_ = 0;
    Atom property_ = 0;
    size_t sent_ = 0;
    int pieces_ = 0;
};

// A CopyingProgram in a process of its own, as another program on the desktop: it answers while
// this one waits (SDL's own reading blocks the main thread for the answer). It ends when the object goes.
class ClipboardOwner {
public:
    using Kind = CopyingProgram::Kind;

    explicit ClipboardOwner(std::string text, Kind kind = Kind::AsDesktopProgramsDo) {
        int control[2], report[2];
        if (pipe(control) != 0 || pipe(report) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(control[1]);
            close(report[0]);
            serveUntilClosed(std::move(text), kind, control[0], report[1]);
        }
        close(control[0]);
        close(report[1]);
        control_ = control[1];
        report_ = report[0];
        // The program says it owns the clipboard, and its piece size.
        pollfd ready{report_, POLLIN, 0};
        owns_ = pid_ > 0 && poll(&ready, 1, int(testkit::seconds() * 1000)) == 1 &&
                read(report_, &pieceBytes_, sizeof pieceBytes_) == sizeof pieceBytes_ && pieceBytes_ > 0;
    }
    ~ClipboardOwner() {
        if (control_ >= 0) close(control_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        if (report_ >= 0) close(report_);
    }
    bool ownsTheClipboard() const { return owns_; }
    size_t pieceBytes() const { return pieceBytes_; }
    // The pieces its last text was sent in (0: whole in the property).
    int piecesSent() {
        pollfd more{report_, POLLIN, 0};
        int count = 0;
        while (poll(&more, 1, 0) == 1 && read(report_, &count, sizeof count) == sizeof count) pieces_ = count;
        return pieces_;
    }

private:
    [[noreturn]] static void serveUntilClosed(std::string text, Kind kind, int control, int report) {
        CopyingProgram program(std::move(text), kind);
        size_t pieceBytes = 0;
        if (program.takeTheClipboard()) pieceBytes = program.pieceBytes();
        if (write(report, &pieceBytes, sizeof pieceBytes) != sizeof pieceBytes || pieceBytes == 0) _exit(1);
        for (;;) {
            program.serve([report](int pieces) {
                if (write(report, &pieces, sizeof pieces) != sizeof pieces) _exit(1);
            });
            pollfd watched[] = {{program.connection(), POLLIN, 0}, {control, POLLIN, 0}};
            if (poll(watched, 2, -1) < 0 && errno != EINTR) _exit(1);
            if (watched[1].revents != 0) _exit(0);   // the test is done with it
        }
    }

    pid_t pid_ = -1;
    int control_ = -1;
    int report_ = -1;
    bool owns_ = false;
    size_t pieceBytes_ = 0;
    int pieces_ = 0;
};

// xclip, the command-line copier, as another program on the display: it takes the clipboard with
// the text it was given and answers while it runs. From 1,048,575 bytes on it sends the text in
// pieces, announced without a size, and answers no one else until a requestor has taken them all.
class Xclip {
public:
    explicit Xclip(const std::string& text) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const ::Window before = XGetSelectionOwner(display, clipboard);
        int input[2];
        if (pipe(input) == 0) {
            pid_ = fork();
            if (pid_ == 0) {
                dup2(input[0], 0);
                close(input[0]);
                close(input[1]);
                // In the foreground (-quiet), its words on each request left out of the test's output.
                if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
                    dup2(null, 1);
                    dup2(null, 2);
                }
                execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-i", nullptr);
                _exit(127);
            }
            close(input[0]);
            for (size_t sent = 0; pid_ > 0 && sent < text.size();) {
                const ssize_t n = write(input[1], text.data() + sent, text.size() - sent);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(input[1]);
        }
        // It owns the clipboard once it read the whole text.
        const auto giveUp = std::chrono::steady_clock::now() + testkit::duration();
        while (pid_ > 0 && !owns_ && std::chrono::steady_clock::now() < giveUp) {
            const ::Window owner = XGetSelectionOwner(display, clipboard);
            owns_ = owner != None && owner != before;
            if (!owns_) usleep(5000);
        }
        XCloseDisplay(display);
    }
    ~Xclip() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool ownsTheClipboard() const { return owns_; }

private:
    pid_t pid_ = -1;
    bool owns_ = false;
};

// What a transfer of some megabytes on the test's display is given: it takes under a second, and
// a paste that went wrong shows only by not coming.
double transferPatience() { return testkit::seconds(10); }

// The clipboard's text as another program reads it afterwards (`xclip -o`): null where its owner
// did not give it within the transfer's patience.
std::optional<std::string> readByAnotherProgram() {
    int output[2];
    if (pipe(output) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        execlp("xclip", "xclip", "-selection", "clipboard", "-o", nullptr);
        _exit(127);
    }
    close(output[1]);
    std::string text;
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(transferPatience());
    while (pid > 0 && std::chrono::steady_clock::now() < giveUp) {
        pollfd readable{output[0], POLLIN, 0};
        if (poll(&readable, 1, 100) != 1) continue;
        char buffer[65536];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        text.append(buffer, size_t(n));
    }
    close(output[0]);
    if (pid > 0) {
        if (!ended) kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (!ended) return std::nullopt;
    return text;
}

// A million characters, Chinese and Latin as a pasted article has them: 1.65 MB of UTF-8.
std::string millionCharacters() {
    const std::string chinese = "学习中国历史，", latin = "and read on. ";
    std::string text;
    size_t characters = 0;
    while (characters < 1'000'000) {
        text += characters % 20 == 0 ? chinese : latin;
        characters += characters % 20 == 0 ? 7 : latin.size();
    }
    return text;
}

// A field that counts the pastes asked of it: the window asks for one when the text came.
class PasteCountingField : public TextField {
public:
    using TextField::TextField;
    void perform(EditCommand command) override {
        if (command == EditCommand::Paste) ++pastes;
        TextField::perform(command);
    }
    int pastes = 0;
};

// A focused field in a window that takes the keys.
struct PasteWindow {
    KeyWindow keys;
    std::shared_ptr<PasteCountingField> field = std::make_shared<PasteCountingField>(Rect{10, 100, 300, 35});

    bool show() {
        keys.window->addSubview(field);
        return field->becomeFirstResponder() && keys.show("paste");
    }
    // Presses Ctrl+V and handles events until the paste is over: what came pasted (whatever it
    // is: a wrong text ends the wait as a right one does) or `refused` holding. False where
    // neither happened within `patience`.
    bool paste(const std::function<bool()>& refused = {}, double patience = testkit::seconds()) {
        const int before = field->pastes;
        return xdotool("key ctrl+v") && testing::handleEventsUntil(*keys.host, keys.time, [&] {
                   return field->pastes > before || (refused && refused());
               }, patience);
    }
    // The alert on the window, or null.
    const AlertPanel* alert() const {
        for (const auto& view : keys.window->subviews())
            if (const auto* panel = dynamic_cast<const AlertPanel*>(view.get())) return panel;
        return nullptr;
    }
    bool alertSays(const std::string& message) const { return alert() && alert()->message() == message; }
    // Return taps the alert's button, as a user does before going on; it fades out on the clock.
    bool dismissAlert() {
        return xdotool("key Return") && testing::handleEventsUntil(*keys.host, keys.time, [&] {
                   keys.time.advance(0.1);
                   return alert() == nullptr;
               });
    }
};

}  // namespace

// A text copied in another program pastes whole: one that fits a request comes in the property, a
// longer one (a million characters) in pieces, which SDL's own reading took for no text at all.
TEST(WindowClipboard, AnotherProgramsCopyPastesWholeAlsoWhenItComesInPieces) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    PasteWindow window;
    ASSERT_TRUE(window.show()) << "SDL could not open a window on " << windowHostDisplay().name();

    ClipboardOwner small("短文 a short one");
    ASSERT_TRUE(small.ownsTheClipboard());
    ASSERT_TRUE(window.paste());
    EXPECT_EQ(window.field->text(), "短文 a short one");
    EXPECT_EQ(small.piecesSent(), 0);

    const std::string article = millionCharacters();
    window.field->setText("");
    ClipboardOwner large(article);
    ASSERT_TRUE(large.ownsTheClipboard());
    ASSERT_GT(article.size(), large.pieceBytes());
    ASSERT_TRUE(window.paste());
    EXPECT_EQ(window.field->text().size(), article.size()) << "bytes pasted";
    EXPECT_TRUE(window.field->text() == article);
    EXPECT_GE(large.piecesSent(), 2);
}

// A text copied with xclip pastes whole, also from the size at which xclip sends it in pieces
// (announced without a size), and xclip then answers the next program that asks: before, the
// pieces were taken for no text (the field stayed empty, silently) and xclip waited on forever.
TEST(WindowClipboard, ATextCopiedWithXclipPastesWholeAndXclipGoesOnAnswering) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    if (!testing::onPath("xclip")) GTEST_SKIP() << "xclip missing";
    PasteWindow window;
    ASSERT_TRUE(window.show()) << "SDL could not open a window on " << windowHostDisplay().name();
    std::string chinese;
    while (chinese.size() < 1'070'000) chinese += "学而时习之，不亦说乎？有朋自远方来。";
    struct Copied {
        const char* what;
        std::string text;
    };
    const Copied copies[] = {
        {"1,048,000 bytes, sent whole", std::string(1'048'000, 'a')},
        {"1,049,000 bytes, sent in pieces", std::string(1'049'000, 'b')},
        {"a Chinese text of 1.07 MB, in pieces", chinese},
    };
    for (const Copied& copied : copies) {
        SCOPED_TRACE(copied.what);
        window.field->setText("");
        Xclip owner(copied.text);
        ASSERT_TRUE(owner.ownsTheClipboard());
        ASSERT_TRUE(window.paste({}, transferPatience()));
        // Else xclip still waits for its pieces to be taken, and answers no one.
        ASSERT_EQ(window.field->text().size(), copied.text.size()) << "bytes pasted";
        EXPECT_TRUE(window.field->text() == copied.text);
        const std::optional<std::string> again = readByAnotherProgram();
        ASSERT_TRUE(again) << "xclip answers no one after the paste";
        EXPECT_EQ(again->size(), copied.text.size());
    }
}

// What cannot be pasted is said in the window, not passed over in silence or in the log alone: a
// text past the bound (announced so, sent past it, or sent in pieces without a size) and an owner
// that never answers; the field is left as it was, an owner sending pieces is let go on to its
// end (xclip answers the next program), and a later copy pastes.
TEST(WindowClipboard, ATextTooLargeOrAnOwnerThatNeverAnswersIsSaid) {
    std::string why;
    if (!windowTestsCanRun(why)) GTEST_SKIP() << why;
    PasteWindow window;
    ASSERT_TRUE(window.show()) << "SDL could not open a window on " << windowHostDisplay().name();
    window.field->setText("kept");
    LogWarnings log;
    const auto said = [&](const char* words) {
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [&](const std::string& line) { return line.find(words) != std::string::npos; });
    };
    const std::string tooLarge(16 * 1024 * 1024 + 1, 'x');
    // The log's line and the alert come together: the first tells when to look for the second.
    const auto refused = [&] { return said("larger than the 16 MB a paste takes"); };

    for (const ClipboardOwner::Kind kind : {ClipboardOwner::Kind::AsDesktopProgramsDo, ClipboardOwner::Kind::UnderstatingItsSize}) {
        SCOPED_TRACE(int(kind));
        log.lines.clear();
        ClipboardOwner owner(tooLarge, kind);
        ASSERT_TRUE(owner.ownsTheClipboard());
        EXPECT_TRUE(window.paste(refused));
        ASSERT_TRUE(window.alertSays(WindowHost::kPasteTooLargeMessage));
        EXPECT_EQ(window.alert()->title(), WindowHost::kPasteRefusedTitle);
        EXPECT_EQ(window.field->text(), "kept");
        ASSERT_TRUE(window.dismissAlert());
    }
    if (testing::onPath("xclip")) {
        SCOPED_TRACE("xclip");
        log.lines.clear();
        Xclip owner(tooLarge);
        ASSERT_TRUE(owner.ownsTheClipboard());
        EXPECT_TRUE(window.paste(refused));
        ASSERT_TRUE(window.alertSays(WindowHost::kPasteTooLargeMessage));
        EXPECT_EQ(window.field->text(), "kept");
        // The rest of its pieces were let go as they came.
        const std::optional<std::string> again = readByAnotherProgram();
        ASSERT_TRUE(again) << "xclip answers no one after the refused paste";
        EXPECT_EQ(again->size(), tooLarge.size());
        ASSERT_TRUE(window.dismissAlert());
    }

    log.lines.clear();
    ClipboardOwner silent("never sent", ClipboardOwner::Kind::Silent);
    ASSERT_TRUE(silent.ownsTheClipboard());
    // A key typed after Ctrl+V shows that it was handled: the owner was asked.
    EXPECT_TRUE(window.keys.typed("key ctrl+v type z", [&] { return window.field->text() == "keptz"; }));
    EXPECT_FALSE(said("did not answer"));   // the patience runs on the test's clock
    EXPECT_EQ(window.alert(), nullptr);
    window.keys.time.advance(1);
    EXPECT_TRUE(said("did not answer within 1 s"));
    EXPECT_TRUE(window.alertSays(WindowHost::kPasteNotAnsweredMessage));
    EXPECT_EQ(window.field->text(), "keptz");
    ASSERT_TRUE(window.dismissAlert());

    ClipboardOwner next(" and more");
    ASSERT_TRUE(next.ownsTheClipboard());
    ASSERT_TRUE(window.paste());
    EXPECT_EQ(window.field->text(), "keptz and more");
}

}  // namespace ui
