/*
 * Speaks to an IBus input context over libdbus without blocking. open() connects, and the
 * constructor greets the bus, subscribes to the context interface's signals and asks for a
 * context; the reply reaches created(). Until that reply sets path_, focus and caret changes are
 * only stored; created() then sends capabilities and replays them before firing ready. Incoming
 * signals reach signal() through a shared slot, which turns commit, preedit and forwarded-key
 * messages into the Events callbacks. A key's answer comes back as a reply callback on the run
 * loop, and findAddress() finds the daemon's address from the environment or its per-display file.
 */
#include "host/IBusInputContext.h"

#include <foundation/Log.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include "host/DbusConnection.h"

namespace ui {
namespace {

// The service name doubles as the interface of CreateInputContext: the constructor passes kService
// for both.
constexpr const char* kService = "org.freedesktop.IBus";
constexpr const char* kServicePath = "/org/freedesktop/IBus";
constexpr const char* kContextInterface = "org.freedesktop.IBus.InputContext";
// What the window shows itself: the composition (preedit) at its caret; and it tells of focus.
constexpr uint32_t kCapabilities = 1u << 0 | 1u << 3;
// The bit set in the modifier state for a release: processKey adds it, and ForwardKeyEvent splits
// it back out into InputMethodKey::release.
constexpr uint32_t kReleaseMask = 1u << 30;
// X key codes are the kernel's plus 8; IBus is given the kernel's.
constexpr uint32_t kXKeycodeOffset = 8;
// The daemon's address file holds two short lines and comments.
constexpr std::streamsize kMostAddressFileBytes = 4096;

// The value of `name=` on a line of its own in `text`.
std::string valueOf(std::string_view text, std::string_view name) {
    // Walks the text line by line. A last line without a newline has its npos clamped to the
    // text's end, and `end + 1` then passes size() and ends the loop. For text
    // "A=1\nIBUS_ADDRESS=x" and name "IBUS_ADDRESS", the first row is skipped and "x" is returned.
    for (size_t line = 0; line < text.size();) {
        const size_t end = std::min(text.find('\n', line), text.size());
        const std::string_view row = text.substr(line, end - line);
        // The row must be longer than the name so the '=' index stays in range; a row "NAME="
        // yields an empty value.
        if (row.size() > name.size() && row.starts_with(name) && row[name.size()] == '=')
            return std::string(row.substr(name.size() + 1));
        line = end + 1;
    }
    // A missing name, or empty text, gives the empty string.
    return {};
}

// Takes the daemon's pid as text and answers whether that process still exists.
bool isRunning(const std::string& pid) {
    char* end = nullptr;
    const long number = std::strtol(pid.c_str(), &end, 10);
    if (pid.empty() || *end != '\0' || number <= 0) return true;   // no number to go by
    // Signal 0 sends nothing and only probes. EPERM means the process exists under another user,
    // so it counts as running; any other failure gives false.
    return kill(pid_t(number), 0) == 0 || errno == EPERM;
}

// The file name IBus gives the address of display `display` (":0", "host:1.0"): the machine's
// id, the display's host ("unix" for a local one) and its number.
std::string addressFileName(const DbusLibrary& call, std::string_view display) {
    // The number follows the last colon, and a screen after a dot is dropped: ":0" gives host ""
    // and number "0", while "host:1.0" gives "host" and "1". Without a colon or a number, the name
    // is empty and findAddress gives up.
    const size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return {};
    std::string_view host = display.substr(0, colon), number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty()) return {};
    // libdbus allocates the machine id, and it is freed once copied into the name.
    char* machine = call.dbus_get_local_machine_id();
    if (!machine) return {};
    std::string name = std::string(machine) + "-" + std::string(host.empty() ? "unix" : host) + "-" + std::string(number);
    call.dbus_free(machine);
    return name;
}

// IBus's text, a variant of ("IBusText", attachments, text, attributes); none where it is not one.
std::optional<std::string> textOf(const DbusLibrary& call, DBusMessageIter& argument) {
    if (call.dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter variant, fields;
    call.dbus_message_iter_recurse(&argument, &variant);
    if (call.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRUCT) return std::nullopt;
    call.dbus_message_iter_recurse(&variant, &fields);
    for (int field = 0; field < 2; ++field)   // its type's name, its attachments
        if (!call.dbus_message_iter_next(&fields)) return std::nullopt;
    if (call.dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
    const char* text = nullptr;
    call.dbus_message_iter_get_basic(&fields, &text);
    // A null string from libdbus is reported as empty text rather than as none.
    return text ? text : "";
}

// Reads one uint32 and advances the iterator, so successive calls take successive arguments. On a
// type mismatch it clears *ok and returns 0 without advancing. It never sets *ok to true, so a
// failure anywhere in a run of calls sticks.
uint32_t uint32Of(const DbusLibrary& call, DBusMessageIter& argument, bool* ok) {
    uint32_t value = 0;
    if (call.dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_UINT32) {
        *ok = false;
        return 0;
    }
    call.dbus_message_iter_get_basic(&argument, &value);
    call.dbus_message_iter_next(&argument);
    return value;
}

}  // namespace

std::string IBusInputContext::findAddress(const char* display) {
    // A non-empty IBUS_ADDRESS in the environment wins over any file.
    if (const char* address = std::getenv("IBUS_ADDRESS"); address && *address) return address;
    // Without libdbus the machine id cannot be read, so no file name can be made.
    const DbusLibrary* call = dbusLibrary();
    if (!call || !display) return {};
    const std::string name = addressFileName(*call, display);
    if (name.empty()) return {};
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    std::ifstream file(folder + "/ibus/bus/" + name);
    // gcount trims the buffer to what was read. A missing file leaves empty text, which passes
    // isRunning's no-pid case and then yields an empty address.
    std::string text(size_t(kMostAddressFileBytes), '\0');
    file.read(text.data(), kMostAddressFileBytes);
    text.resize(size_t(file.gcount()));
    // A daemon that ended leaves its file behind.
    if (!isRunning(valueOf(text, "IBUS_DAEMON_PID"))) return {};
    return valueOf(text, "IBUS_ADDRESS");
}

std::unique_ptr<IBusInputContext> IBusInputContext::open(const std::string& address, Events events) {
    // The context is made by the signal and lost handlers' owner: they reach it through a slot
    // filled once it exists.
    auto self = std::make_shared<IBusInputContext*>(nullptr);
    auto connection = DbusConnection::open(
        address, [self](DBusMessage* message) { if (*self) (*self)->signal(message); },
        [self] {
            if (*self && (*self)->events_.lost) (*self)->events_.lost();
        });
    // A failed connection returns null before any context or D-Bus traffic exists.
    if (!connection) return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    auto context = std::unique_ptr<IBusInputContext>(new IBusInputContext(std::move(connection), std::move(events)));
    *self = context.get();
    return context;
}

IBusInputContext::IBusInputContext(std::unique_ptr<DbusConnection> connection, Events events)
    : connection_(std::move(connection)), events_(std::move(events)) {
    const DbusLibrary& call = connection_->library();
    // IBus's daemon is the bus itself: it is greeted as one, and its context's signals asked for.
    connection_->call(call.dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
                      {});
    // AddMatch is sent ahead of CreateInputContext, so the subscription precedes the new context's
    // first signals.
    DBusMessage* match = call.dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
    const char* rule = "type='signal',interface='org.freedesktop.IBus.InputContext'";
    call.dbus_message_append_args(match, DBUS_TYPE_STRING, &rule, DBUS_TYPE_INVALID);
    connection_->send(match);
    DBusMessage* create = call.dbus_message_new_method_call(kService, kServicePath, kService, "CreateInputContext");
    const char* client = "Miravel";
    call.dbus_message_append_args(create, DBUS_TYPE_STRING, &client, DBUS_TYPE_INVALID);
    // The input method is started by the desktop, not by a client looking for it.
    call.dbus_message_set_auto_start(create, false);
    // created() runs later on the run loop; until then isReady() is false and focus, caret and
    // reset send nothing.
    connection_->call(create, [this](DBusMessage* reply) { created(reply); });
}

IBusInputContext::~IBusInputContext() = default;

void IBusInputContext::created(DBusMessage* reply) {
    const DbusLibrary& call = connection_->library();
    DBusMessageIter argument;
    const char* path = nullptr;
    // Only a method return whose first argument is an object path gives a path; an error reply or
    // any other shape leaves it null.
    if (call.dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && call.dbus_message_iter_init(reply, &argument) &&
        call.dbus_message_iter_get_arg_type(&argument) == DBUS_TYPE_OBJECT_PATH)
        call.dbus_message_iter_get_basic(&argument, &path);
    // With no context, lost fires and path_ stays empty, so the object never becomes ready.
    if (!path || !*path) {
        foundation::log::info("ui: the input method made no input context; keys type as they are");
        if (events_.lost) events_.lost();
        return;
    }
    // contextCall uses path_ as the object path, so it must be stored before any context message
    // is built; storing it also makes isReady() true.
    path_ = path;
    DBusMessage* capabilities = contextCall("SetCapabilities");
    call.dbus_message_append_args(capabilities, DBUS_TYPE_UINT32, &kCapabilities, DBUS_TYPE_INVALID);
    connection_->send(capabilities);
    // Focus and caret set while the context was being made were only stored; they are sent now so
    // the input method starts from the window's current state.
    if (focused_) sendFocus();
    if (caretKnown_) sendCaret();
    if (events_.ready) events_.ready();
}

DBusMessage* IBusInputContext::contextCall(const char* method) const {
    const DbusLibrary& call = connection_->library();
    DBusMessage* message = call.dbus_message_new_method_call(kService, path_.c_str(), kContextInterface, method);
    // An input method that went is not started again by a key: the desktop starts it.
    call.dbus_message_set_auto_start(message, false);
    return message;
}

void IBusInputContext::processKey(const InputMethodKey& key, std::function<void(bool taken)> answered) {
    const DbusLibrary& call = connection_->library();
    DBusMessage* ask = contextCall("ProcessKeyEvent");
    // Codes below the offset become 0; for example, X code 38 is sent as 30.
    const uint32_t keycode = key.keycode >= kXKeycodeOffset ? key.keycode - kXKeycodeOffset : 0;
    const uint32_t state = key.state | (key.release ? kReleaseMask : 0);
    call.dbus_message_append_args(ask, DBUS_TYPE_UINT32, &key.keysym, DBUS_TYPE_UINT32, &keycode, DBUS_TYPE_UINT32,
                                  &state, DBUS_TYPE_INVALID);
    // `answered` is moved into the reply handler. An error reply, or one without a boolean first
    // argument, answers false.
    connection_->call(ask, [&call, answered = std::move(answered)](DBusMessage* reply) {
        DBusMessageIter argument;
        dbus_bool_t taken = false;
        if (call.dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            call.dbus_message_iter_init(reply, &argument) &&
            call.dbus_message_iter_get_arg_type(&argument) == DBUS_TYPE_BOOLEAN)
            call.dbus_message_iter_get_basic(&argument, &taken);
        answered(taken);
    });
}

void IBusInputContext::setFocused(bool focused) {
    // Repeats of the same state are dropped. While not ready only focused_ changes, and created()
    // sends it later.
    if (focused == focused_) return;
    focused_ = focused;
    if (isReady()) sendFocus();
}

void IBusInputContext::claimFocus() {
    // Unlike setFocused, this sends FocusIn even when focused_ has not changed, and nothing while
    // unfocused.
    if (focused_ && isReady()) sendFocus();
}

void IBusInputContext::sendFocus() { connection_->send(contextCall(focused_ ? "FocusIn" : "FocusOut")); }

void IBusInputContext::reset() {
    if (isReady()) connection_->send(contextCall("Reset"));
}

void IBusInputContext::setCaret(int x, int y, int width, int height) {
    const Caret caret{x, y, width, height};
    // The first call always records the caret, even all zeros, since caretKnown_ starts false;
    // after that an unchanged rectangle sends nothing.
    if (caretKnown_ && caret == caret_) return;
    caret_ = caret;
    caretKnown_ = true;
    if (isReady()) sendCaret();
}

void IBusInputContext::sendCaret() {
    DBusMessage* place = contextCall("SetCursorLocation");
    connection_->library().dbus_message_append_args(place, DBUS_TYPE_INT32, &caret_.x, DBUS_TYPE_INT32, &caret_.y,
                                                    DBUS_TYPE_INT32, &caret_.width, DBUS_TYPE_INT32, &caret_.height,
                                                    DBUS_TYPE_INVALID);
    connection_->send(place);
}

void IBusInputContext::signal(DBusMessage* message) {
    const DbusLibrary& call = connection_->library();
    const char* path = call.dbus_message_get_path(message);
    const char* interface = call.dbus_message_get_interface(message);
    const char* member = call.dbus_message_get_member(message);
    // The match rule covers the interface for every context on the bus, so signals for another
    // path, or any that arrive before the context exists, are ignored.
    if (!isReady() || !path || path_ != path || !interface || std::string_view(interface) != kContextInterface || !member)
        return;
    const std::string_view name = member;
    DBusMessageIter argument;
    const bool hasArguments = call.dbus_message_iter_init(message, &argument);
    if (name == "CommitText") {
        const std::optional<std::string> text = hasArguments ? textOf(call, argument) : std::nullopt;
        if (!text) return;
        // Committed text ends the stored composition without a compose call.
        compositionVisible_ = false;
        composition_.clear();
        if (events_.commit) events_.commit(*text);
    } else if (name == "UpdatePreeditText") {
        const std::optional<std::string> text = hasArguments ? textOf(call, argument) : std::nullopt;
        if (!text) return;
        // UpdatePreeditText carries text, caret and visibility in that order, so the text argument
        // is stepped past before the caret is read.
        call.dbus_message_iter_next(&argument);
        bool ok = true;
        const uint32_t caret = uint32Of(call, argument, &ok);
        dbus_bool_t visible = false;
        if (!ok || call.dbus_message_iter_get_arg_type(&argument) != DBUS_TYPE_BOOLEAN) return;
        call.dbus_message_iter_get_basic(&argument, &visible);
        composition_ = *text;
        // The caret is clamped to composition_.size(), so 5 with text "ab" becomes 2, and the int
        // cast stays in range.
        compositionCaret_ = int(std::min<uint32_t>(caret, uint32_t(composition_.size())));
        compositionVisible_ = visible;
        showComposition();
    } else if (name == "ShowPreeditText" || name == "HidePreeditText") {
        // Only visibility flips here; the stored text and caret are resent when shown again.
        compositionVisible_ = name == "ShowPreeditText";
        showComposition();
    } else if (name == "ForwardKeyEvent") {
        bool ok = hasArguments;
        InputMethodKey key;
        key.keysym = uint32Of(call, argument, &ok);
        // The kernel code comes back, so the X offset is added again, undoing processKey's
        // subtraction. ok is checked only after all three reads, since a failing read returns 0
        // and clears it.
        key.keycode = uint32Of(call, argument, &ok) + kXKeycodeOffset;
        const uint32_t state = uint32Of(call, argument, &ok);
        if (!ok) return;
        // The release bit moves into its own field: state 0x40000001 becomes state 1 with release
        // set.
        key.state = state & ~kReleaseMask;
        key.release = state & kReleaseMask;
        if (events_.forwardKey) events_.forwardKey(key);
    }
}

void IBusInputContext::showComposition() {
    // A hidden composition is reported as empty text with caret 0; the stored text stays for a
    // later ShowPreeditText.
    if (!events_.compose) return;
    if (compositionVisible_) {
        events_.compose(composition_, compositionCaret_);
    } else {
        events_.compose({}, 0);
    }
}

}  // namespace ui
