#include "host/X11Clipboard.h"

#include <foundation/Log.h>

#include <optional>
#include <utility>

#include "host/XlibLibrary.h"

namespace ui {

struct X11Clipboard::Connection {
    Connection(const XlibLibrary& functions, Display* opened) : call(functions), display(opened) {
        clipboard = call.XInternAtom(display, "CLIPBOARD", False);
        utf8 = call.XInternAtom(display, "UTF8_STRING", False);
        incr = call.XInternAtom(display, "INCR", False);
        property = call.XInternAtom(display, "MIRAVEL_CLIPBOARD", False);
        makeWindow(false);
    }
    ~Connection() {
        endDrain();
        call.XDestroyWindow(display, window);
        call.XCloseDisplay(display);
    }
    // A new requestor: the pieces an owner still sends of an answer given up land on the old one,
    // not in a later read. With `drainOld`, the old one takes them and lets them go unread (an
    // incremental owner waits for each piece to be taken, and answers no one else meanwhile);
    // else it goes.
    void makeWindow(bool drainOld) {
        if (drainOld) {
            endDrain();
            draining = window;
        } else if (window != 0) {
            call.XDestroyWindow(display, window);
        }
        window = call.XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // An incremental owner's pieces are told by the property's changes.
        call.XSelectInput(display, window, PropertyChangeMask);
    }
    void endDrain() {
        if (draining != 0) call.XDestroyWindow(display, draining);
        draining = 0;
    }

    // What a read of `property` gave: its type, its item size and count, and the bytes left after
    // those read. Null where the read failed.
    struct Property {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        std::unique_ptr<unsigned char, decltype(&::XFree)> data{nullptr, nullptr};
    };
    // Reads `units` 32-bit units from the property's start, deleting it after when `remove`.
    std::optional<Property> get(long units, bool remove) const {
        Property read;
        unsigned char* data = nullptr;
        if (call.XGetWindowProperty(display, window, property, 0, units, remove ? True : False, AnyPropertyType,
                                    &read.type, &read.format, &read.items, &read.after, &data) != Success)
            return std::nullopt;
        read.data = {data, call.XFree};
        return read;
    }

    const XlibLibrary& call;
    Display* display;
    ::Window window = 0;   // unmapped; the owner writes its answer into `property` of it
    ::Window draining = 0;   // a requestor given up on while its owner sent pieces: 0 or one
    Atom clipboard = 0, utf8 = 0, incr = 0, property = 0;
};

std::unique_ptr<X11Clipboard> X11Clipboard::open() {
    const XlibLibrary* call = xlibLibrary();
    if (!call) return nullptr;
    Display* display = call->XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::make_unique<Connection>(*call, display)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {
    input_ = foundation::RunLoop::current().addFdSource(
        ConnectionNumber(x_->display), foundation::FdEvent::Readable, [this](foundation::FdEvent events) {
            // A broken connection is Xlib's to report (as SDL's own would be); it is waited on no more.
            if (hasEvent(events, foundation::FdEvent::Error) || hasEvent(events, foundation::FdEvent::HangUp))
                return input_.remove();
            handleEvents();
        });
}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::read(Done done) {
    const XlibLibrary& call = x_->call;
    if (done_ || call.XGetSelectionOwner(x_->display, x_->clipboard) == None) return false;
    done_ = std::move(done);
    call.XDeleteProperty(x_->display, x_->window, x_->property);
    call.XConvertSelection(x_->display, x_->clipboard, x_->utf8, x_->property, x_->window, CurrentTime);
    call.XFlush(x_->display);
    waitForOwner();
    return true;
}

void X11Clipboard::handleQueued() {
    if (done_ || x_->draining != 0) handleEvents();
}

void X11Clipboard::handleEvents() {
    const XlibLibrary& call = x_->call;
    // Also what Xlib queued while it waited for a reply: the descriptor no longer tells of that.
    while (call.XPending(x_->display) > 0) {
        XEvent event;
        call.XNextEvent(x_->display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == x_->draining &&
            event.xproperty.atom == x_->property && event.xproperty.state == PropertyNewValue) {
            drainPiece();
            continue;
        }
        if (!done_) continue;
        if (event.type == SelectionNotify && event.xselection.requestor == x_->window && !incremental_) {
            if (event.xselection.property == None) finish(Outcome::Nothing);
            else answered();
        } else if (event.type == PropertyNotify && event.xproperty.window == x_->window && incremental_ &&
                   event.xproperty.atom == x_->property && event.xproperty.state == PropertyNewValue) {
            pieceCame();
        }
    }
}

void X11Clipboard::answered() {
    // The INCR marker, or the text: its type tells which.
    const std::optional<Connection::Property> marker = x_->get(1, false);
    if (!marker) return finish(Outcome::Nothing);
    if (marker->type != x_->incr) {
        std::string text;
        if (!takeProperty(text)) return finish(Outcome::TooLarge);
        return finish(Outcome::Text, std::move(text));
    }
    // The marker's one number is the owner's lower bound on the size: past the bound, the transfer
    // is not begun. Some owners give no number (xclip): the pieces tell. Xlib hands 32-bit items
    // as longs.
    incremental_ = true;
    if (marker->format == 32 && marker->items >= 1) {
        const auto atLeast = static_cast<unsigned long>(*reinterpret_cast<const long*>(marker->data.get()));
        if (atLeast > kMaxBytes) return finish(Outcome::TooLarge);
    }
    // Deleting the marker asks for the first piece.
    x_->call.XDeleteProperty(x_->display, x_->window, x_->property);
    x_->call.XFlush(x_->display);
    waitForOwner();
}

void X11Clipboard::pieceCame() {
    const size_t before = text_.size();
    if (!takeProperty(text_)) return finish(Outcome::TooLarge);
    // An empty piece ends the text.
    if (text_.size() == before) return finish(Outcome::Text, std::exchange(text_, {}));
    waitForOwner();
}

bool X11Clipboard::takeProperty(std::string& into) {
    // Its size first (nothing read): a property past the bound is never copied.
    const std::optional<Connection::Property> size = x_->get(0, false);
    if (!size) return true;
    if (size->after > kMaxBytes - into.size()) return false;
    // Read whole and deleted, which tells an incremental owner to send the next piece. Lengths
    // are in 32-bit units.
    const std::optional<Connection::Property> whole = x_->get(long((size->after + 3) / 4), true);
    // Text comes in 8-bit items; anything else is not text and adds nothing.
    if (whole && whole->format == 8 && whole->data)
        into.append(reinterpret_cast<const char*>(whole->data.get()), whole->items);
    // An owner that grew the property between the two reads gives up to three bytes more.
    if (into.size() > kMaxBytes) return false;
    x_->call.XFlush(x_->display);
    return true;
}

void X11Clipboard::drainPiece() {
    const XlibLibrary& call = x_->call;
    unsigned char* data = nullptr;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    // Its size only: an empty piece ends the owner's sending, and the requestor goes with it.
    const bool read = call.XGetWindowProperty(x_->display, x_->draining, x_->property, 0, 0, False, AnyPropertyType,
                                              &type, &format, &items, &after, &data) == Success;
    if (data) call.XFree(data);
    if (!read || after == 0) x_->endDrain();
    else call.XDeleteProperty(x_->display, x_->draining, x_->property);
    call.XFlush(x_->display);
}

void X11Clipboard::waitForOwner() {
    patience_ = foundation::RunLoop::current().addTimer(kPatienceSeconds, [this] { finish(Outcome::NoAnswer); });
}

void X11Clipboard::finish(Outcome outcome, std::string text) {
    patience_.invalidate();
    if (outcome == Outcome::TooLarge || outcome == Outcome::NoAnswer) {
        x_->makeWindow(incremental_);
        // The piece (or the marker) not taken is let go: the owner goes on to its end.
        if (incremental_) x_->call.XDeleteProperty(x_->display, x_->draining, x_->property);
        x_->call.XFlush(x_->display);
    }
    incremental_ = false;
    text_.clear();
    const Done done = std::exchange(done_, {});
    done(outcome, std::move(text));
}

}  // namespace ui
