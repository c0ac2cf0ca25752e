// A stand-in IBus for the window host's tests: a message bus of the test's own (dbus-daemon on a
// socket in a folder of its own) and on it a service that speaks IBus's protocol as a Pinyin
// engine does: it takes lower-case letters into a composition, converts it on Space and commits
// it, and declines every other key. The test serves it from its own thread of events (serve()),
// and may hold its answers back, or give each only a while after the one before, to play an
// input method on a busy machine.
#pragma once

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ui::testing {

// dbus-daemon on a socket in a temporary folder of its own, stopped (the folder removed) when the
// object goes. It starts no service when asked for one nobody owns (the desktop's input method,
// say): it knows of none. address() is empty where no daemon could be started.
class PrivateBus {
public:
    PrivateBus() {
        char folder[] = "/tmp/miravel-bus-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        const std::string config = folder_ + "/bus.conf";
        if (FILE* file = fopen(config.c_str(), "w")) {
            fprintf(file,
                    "<busconfig><type>session</type><listen>unix:path=%s/bus</listen><auth>EXTERNAL</auth>"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                    folder_.c_str());
            fclose(file);
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string configFile = "--config-file=" + config;
            const std::string printTo = "--print-address=" + std::to_string(fds[1]);
            // Its complaints as root (the descriptors it may not have) are no test's business.
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, 2);
            execlp("dbus-daemon", "dbus-daemon", configFile.c_str(), "--nofork", "--nopidfile", printTo.c_str(), nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The daemon writes its address once it listens; one that cannot start ends the pipe.
        pollfd ready{fds[0], POLLIN, 0};
        char buffer[512] = {};
        if (pid_ > 0 && poll(&ready, 1, 20'000) == 1 && read(fds[0], buffer, sizeof buffer - 1) > 0) {
            address_ = buffer;
            while (!address_.empty() && address_.back() == '\n') address_.pop_back();
        }
        close(fds[0]);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string folder_;
    std::string address_;
};

// IBus's names, as a client sees them.
inline constexpr const char* kStandInIBusName = "org.freedesktop.IBus";
inline constexpr const char* kStandInIBusContextInterface = "org.freedesktop.IBus.InputContext";
inline constexpr uint32_t kStandInReleaseMask = 1u << 30;
inline constexpr uint32_t kStandInModifierMask = 0x0D;   // Control, Alt (Mod1); Shift is letters' own

// The service. Every method call is written down (`calls`, "Name" or "ProcessKeyEvent a" with the
// key's name, "+" for a release); the input context's signals go to the client that made it.
class StandInIBus {
public:
    // The engine's conversions; a composition not among them is committed as it stands.
    std::map<std::string, std::string> conversions = {
        {"lishi", "历史"}, {"zhongguo", "中国"}, {"xuexi", "学习"}, {"dili", "地理"}, {"ni", "你"}};
    // While set, ProcessKeyEvent waits for answerHeld(): neither its signals nor its answer go out.
    // The context's calls after a key held wait behind it, as an input method takes them in order.
    bool holdAnswers = false;
    // Where above zero, serve() handles each key that long (real time) after it came, and after
    // the key before it was handled: an engine that takes that long for a key.
    double secondsPerKey = 0;
    std::vector<std::string> calls;
    std::string composition;   // what the engine composes now
    int caret[4] = {};          // where the client last said its caret is: x, y, width, height

    explicit StandInIBus(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, kStandInIBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            ready_ = dbus_connection_add_filter(connection_, &StandInIBus::filter, this, nullptr);
        dbus_error_free(&error);
    }
    ~StandInIBus() {
        for (const HeldCall& held : held_) dbus_message_unref(held.call);
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    StandInIBus(const StandInIBus&) = delete;
    StandInIBus& operator=(const StandInIBus&) = delete;

    bool isReady() const { return ready_; }
    // The connection's socket, for a run loop that serves the stand-in as what comes makes it
    // readable.
    int descriptor() const {
        int fd = -1;
        if (connection_) dbus_connection_get_unix_fd(connection_, &fd);
        return fd;
    }
    // Handles what came, without waiting for more, and the calls held whose time came.
    void serve() {
        if (!connection_) return;
        while (dbus_connection_read_write_dispatch(connection_, 0) &&
               dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        while (!holdAnswers && !held_.empty() && held_.front().due <= Clock::now()) {
            lastHandled_ = Clock::now();
            handleHeld();
        }
        dbus_connection_flush(connection_);
    }
    size_t heldAnswers() const { return held_.size(); }
    // The calls held back are handled, in the order they came, each key answered.
    void answerHeld() {
        while (!held_.empty()) handleHeld();
        dbus_connection_flush(connection_);
    }
    // How many ProcessKeyEvent calls came for presses.
    int pressesAsked() const {
        int presses = 0;
        for (const std::string& call : calls)
            if (call.starts_with("ProcessKeyEvent ") && !call.ends_with("+")) ++presses;
        return presses;
    }
    int timesCalled(const std::string& name) const {
        int times = 0;
        for (const std::string& call : calls)
            if (call == name || call.starts_with(name + " ")) ++times;
        return times;
    }
    bool wasCalled(const std::string& name) const { return timesCalled(name) > 0; }
    // Whether the client that made the context is still connected to the bus.
    bool clientIsConnected() const {
        return !client_.empty() && dbus_bus_name_has_owner(connection_, client_.c_str(), nullptr);
    }
    // Sends, unasked, a key for the client to handle as typed (as an engine hands back one it
    // does not use).
    void forwardKey(uint32_t keyval, uint32_t keycode, uint32_t state) {
        DBusMessage* signal = contextSignal("ForwardKeyEvent");
        dbus_message_append_args(signal, DBUS_TYPE_UINT32, &keyval, DBUS_TYPE_UINT32, &keycode, DBUS_TYPE_UINT32,
                                 &state, DBUS_TYPE_INVALID);
        send(signal);
        dbus_connection_flush(connection_);
    }

private:
    static constexpr const char* kContextPath = "/org/freedesktop/IBus/InputContext_1";

    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self) {
        return static_cast<StandInIBus*>(self)->handle(message);
    }

    DBusHandlerResult handle(DBusMessage* message) {
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const std::string member = dbus_message_get_member(message) ? dbus_message_get_member(message) : "";
        if (dbus_message_is_method_call(message, "org.freedesktop.IBus", "CreateInputContext")) {
            calls.push_back(member);
            client_ = dbus_message_get_sender(message);
            DBusMessage* reply = dbus_message_new_method_return(message);
            const char* path = kContextPath;
            dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
            send(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (!dbus_message_has_interface(message, kStandInIBusContextInterface)) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const bool isKey = member == "ProcessKeyEvent";
        calls.push_back(isKey ? member + " " + keyName(message) : member);
        if (!held_.empty() || (isKey && (holdAnswers || secondsPerKey > 0))) {
            // A key's time runs from when it came, or from when the one before it was handled.
            const Clock::time_point start = std::max(Clock::now(), held_.empty() ? lastHandled_ : held_.back().due);
            const auto spent = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsPerKey));
            held_.push_back({dbus_message_ref(message), isKey ? start + spent : start});
        } else {
            handleContextCall(message);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    void handleHeld() {
        DBusMessage* call = held_.front().call;
        held_.pop_front();
        handleContextCall(call);
        dbus_message_unref(call);
    }

    void handleContextCall(DBusMessage* message) {
        const std::string member = dbus_message_get_member(message) ? dbus_message_get_member(message) : "";
        if (member == "ProcessKeyEvent") return processKey(message);
        if (member == "Reset") setComposition({});
        if (member == "SetCursorLocation")
            dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &caret[0], DBUS_TYPE_INT32, &caret[1], DBUS_TYPE_INT32,
                                  &caret[2], DBUS_TYPE_INT32, &caret[3], DBUS_TYPE_INVALID);
        if (!dbus_message_get_no_reply(message)) send(dbus_message_new_method_return(message));
    }

    static uint32_t keyval(DBusMessage* call, uint32_t* state) {
        uint32_t value = 0, code = 0;
        dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_UINT32, &code, DBUS_TYPE_UINT32, state,
                              DBUS_TYPE_INVALID);
        return value;
    }
    static std::string keyName(DBusMessage* call) {
        uint32_t state = 0;
        const uint32_t value = keyval(call, &state);
        std::string name = value >= 0x20 && value < 0x7f ? std::string(1, char(value)) : "0x" + hex(value);
        return (state & kStandInReleaseMask) ? name + "+" : name;
    }
    static std::string hex(uint32_t value) {
        char text[16];
        snprintf(text, sizeof text, "%x", value);
        return text;
    }

    // As a Pinyin engine: letters compose; Space converts and commits, Return commits the letters,
    // BackSpace takes the last one back, Escape gives the composition up, while one is under way.
    void processKey(DBusMessage* call) {
        uint32_t state = 0;
        const uint32_t value = keyval(call, &state);
        const bool release = state & kStandInReleaseMask;
        bool taken = false;
        if (!(state & kStandInModifierMask)) {
            const bool letter = value >= 'a' && value <= 'z';
            const bool composing = !composition.empty();
            taken = letter || (composing && (value == ' ' || value == 0xff0d || value == 0xff08 || value == 0xff1b));
            if (taken && release) {
                // The release of a key it took is taken too.
            } else if (letter) {
                setComposition(composition + char(value));
            } else if (taken && value == ' ') {
                const auto converted = conversions.find(composition);
                commit(converted == conversions.end() ? composition : converted->second);
            } else if (taken && value == 0xff0d) {
                commit(composition);
            } else if (taken && value == 0xff08) {
                setComposition(composition.substr(0, composition.size() - 1));
            } else if (taken) {
                setComposition({});
            }
        }
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_bool_t answer = taken;
        dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &answer, DBUS_TYPE_INVALID);
        send(reply);
    }

    void commit(std::string text) {   // a copy: the composition it may be is cleared first
        setComposition({});
        DBusMessage* signal = contextSignal("CommitText");
        DBusMessageIter args;
        dbus_message_iter_init_append(signal, &args);
        appendText(args, text);
        send(signal);
    }

    void setComposition(const std::string& text) {
        composition = text;
        DBusMessage* signal = contextSignal("UpdatePreeditText");
        DBusMessageIter args;
        dbus_message_iter_init_append(signal, &args);
        appendText(args, text);
        const uint32_t caret = uint32_t(text.size());   // letters: one byte a character
        const dbus_bool_t visible = !text.empty();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &caret);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_BOOLEAN, &visible);
        send(signal);
    }

    // IBus's serialized text: a variant of ("IBusText", {}, text, <("IBusAttrList", {}, [])>).
    static void appendText(DBusMessageIter& args, const std::string& text) {
        DBusMessageIter variant, structure, attachments, attributes, list, listAttachments, entries;
        const char* textName = "IBusText";
        const char* listName = "IBusAttrList";
        const char* utf8 = text.c_str();
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "(sa{sv}sv)", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &structure);
        dbus_message_iter_append_basic(&structure, DBUS_TYPE_STRING, &textName);
        dbus_message_iter_open_container(&structure, DBUS_TYPE_ARRAY, "{sv}", &attachments);
        dbus_message_iter_close_container(&structure, &attachments);
        dbus_message_iter_append_basic(&structure, DBUS_TYPE_STRING, &utf8);
        dbus_message_iter_open_container(&structure, DBUS_TYPE_VARIANT, "(sa{sv}av)", &attributes);
        dbus_message_iter_open_container(&attributes, DBUS_TYPE_STRUCT, nullptr, &list);
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &listName);
        dbus_message_iter_open_container(&list, DBUS_TYPE_ARRAY, "{sv}", &listAttachments);
        dbus_message_iter_close_container(&list, &listAttachments);
        dbus_message_iter_open_container(&list, DBUS_TYPE_ARRAY, "v", &entries);
        dbus_message_iter_close_container(&list, &entries);
        dbus_message_iter_close_container(&attributes, &list);
        dbus_message_iter_close_container(&structure, &attributes);
        dbus_message_iter_close_container(&variant, &structure);
        dbus_message_iter_close_container(&args, &variant);
    }

    DBusMessage* contextSignal(const char* name) const {
        DBusMessage* signal = dbus_message_new_signal(kContextPath, kStandInIBusContextInterface, name);
        dbus_message_set_destination(signal, client_.c_str());
        return signal;
    }

    void send(DBusMessage* message) {
        dbus_connection_send(connection_, message, nullptr);
        dbus_message_unref(message);
    }

    using Clock = std::chrono::steady_clock;
    // A context call not handled yet, and when it is to be.
    struct HeldCall {
        DBusMessage* call;
        Clock::time_point due;
    };

    DBusConnection* connection_ = nullptr;
    bool ready_ = false;
    std::string client_;            // the unique name of the client that made the context
    std::deque<HeldCall> held_;     // in the order they came
    Clock::time_point lastHandled_;   // when serve() last handled one held
};

}  // namespace ui::testing
