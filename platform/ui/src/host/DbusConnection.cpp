/*
 * Runs a private libdbus connection on the current run loop: libdbus's watches and timeouts become
 * the loop's fd sources and repeating timers, and each wake-up ends in dispatchSoon. Dispatching
 * runs filter for signals and the pending-call notify for replies, and both hand the message on
 * through post as a later loop task. Every posted task and owed reply holds only a weak reference
 * to self_, so once the destructor resets it nothing more reaches the caller.
 */
#include "host/DbusConnection.h"

#include <utility>

namespace ui {
namespace {

// A message that came, held until the loop hands it on: let go of however the task ends.
using HeldMessage = std::shared_ptr<DBusMessage>;

// Wraps a message whose reference is already owned, and copies only the unref pointer into the
// deleter; the message is released when the last copy of the task goes, whether the task ran or
// not.
HeldMessage hold(const DbusLibrary& call, DBusMessage* taken) {
    return HeldMessage(taken, [unref = call.dbus_message_unref](DBusMessage* message) { unref(message); });
}

// A reply owed: handed on only while its connection lives.
struct OwedReply {
    // Weak, so a reply that comes after the connection was destroyed is dropped; `call` is kept
    // apart because the reply must still be released then.
    std::weak_ptr<DbusConnection*> owner;
    const DbusLibrary* call;
    DbusConnection::Reply reply;
};

foundation::FdEvent interestOf(const DbusLibrary& call, DBusWatch* watch) {
    // A disabled watch keeps its source but asks for no events; an enabled watch with
    // READABLE|WRITABLE gives Readable|Writable.
    if (!call.dbus_watch_get_enabled(watch)) return foundation::FdEvent::None;
    const unsigned flags = call.dbus_watch_get_flags(watch);
    foundation::FdEvent interest = foundation::FdEvent::None;
    if (flags & DBUS_WATCH_READABLE) interest = interest | foundation::FdEvent::Readable;
    if (flags & DBUS_WATCH_WRITABLE) interest = interest | foundation::FdEvent::Writable;
    return interest;
}

unsigned watchFlagsOf(foundation::FdEvent events) {
    unsigned flags = 0;
    if (hasEvent(events, foundation::FdEvent::Readable)) flags |= DBUS_WATCH_READABLE;
    if (hasEvent(events, foundation::FdEvent::Writable)) flags |= DBUS_WATCH_WRITABLE;
    // Error and hang-up are passed on though never asked for, so libdbus learns that the socket
    // ended.
    if (hasEvent(events, foundation::FdEvent::Error)) flags |= DBUS_WATCH_ERROR;
    if (hasEvent(events, foundation::FdEvent::HangUp)) flags |= DBUS_WATCH_HANGUP;
    return flags;
}

}  // namespace

std::unique_ptr<DbusConnection> DbusConnection::open(const std::string& address, Signal signal,
                                                     std::function<void()> lost) {
    const DbusLibrary* call = dbusLibrary();
    if (!call) return nullptr;
    DBusError error;
    call->dbus_error_init(&error);
    // Connects the socket; the greeting that follows goes on as the loop runs.
    DBusConnection* connection = call->dbus_connection_open_private(address.c_str(), &error);
    call->dbus_error_free(&error);
    if (!connection) return nullptr;
    return std::unique_ptr<DbusConnection>(new DbusConnection(*call, connection, std::move(signal), std::move(lost)));
}

DbusConnection::DbusConnection(const DbusLibrary& library, DBusConnection* connection, Signal signal,
                               std::function<void()> lost)
    : call_(library), connection_(connection), signal_(std::move(signal)), lost_(std::move(lost)) {
    // Stops libdbus from ending the process when the peer disconnects; the Disconnected signal
    // reaches filter instead.
    call_.dbus_connection_set_exit_on_disconnect(connection_, false);
    call_.dbus_connection_add_filter(connection_, &DbusConnection::filter, this, nullptr);
    call_.dbus_connection_set_watch_functions(connection_, &DbusConnection::addWatch, &DbusConnection::removeWatch,
                                              &DbusConnection::toggleWatch, this, nullptr);
    call_.dbus_connection_set_timeout_functions(connection_, &DbusConnection::addTimeout,
                                                &DbusConnection::removeTimeout, &DbusConnection::toggleTimeout, this,
                                                nullptr);
    call_.dbus_connection_set_dispatch_status_function(connection_, &DbusConnection::dispatchStatusChanged, this,
                                                       nullptr);
    dispatchSoon();
}

DbusConnection::~DbusConnection() {
    self_.reset();   // what is owed or posted for this connection is dropped
    // libdbus requires a private connection to be closed before its last reference goes; the
    // callbacks, whose data is `this`, are unset before the unref so none reaches this object
    // afterwards.
    call_.dbus_connection_close(connection_);
    call_.dbus_connection_set_dispatch_status_function(connection_, nullptr, nullptr, nullptr);
    call_.dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    call_.dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    call_.dbus_connection_unref(connection_);
}

void DbusConnection::call(DBusMessage* message, Reply reply) {
    DBusPendingCall* pending = nullptr;
    // No time-out of libdbus's own: how long an answer may take is the caller's to decide, on
    // the loop's clock.
    const bool sent = call_.dbus_connection_send_with_reply(connection_, message, &pending, DBUS_TIMEOUT_INFINITE);
    // call() was handed the caller's reference, so it is dropped here whether or not the send
    // worked.
    call_.dbus_message_unref(message);
    if (!sent || !pending) return;   // out of memory, or the connection already ended: lost_ tells
    // Freed by `release` when libdbus lets go of the notify data.
    auto* owed = new OwedReply{self_, &call_, std::move(reply)};
    const auto notify = [](DBusPendingCall* done, void* data) {
        auto* owed = static_cast<OwedReply*>(data);
        const std::shared_ptr<DbusConnection*> owner = owed->owner.lock();
        DBusMessage* reply = owed->call->dbus_pending_call_steal_reply(done);
        // Nothing is handed on once the connection is gone, but a stolen reply is ours and must
        // still be released.
        if (!owner || !reply) {
            if (reply) owed->call->dbus_message_unref(reply);
            return;
        }
        // Handed on in the order things came, as the signals are.
        (*owner)->post(hold(*owed->call, reply), owed->reply);
    };
    const auto release = [](void* data) { delete static_cast<OwedReply*>(data); };
    // When the notify cannot be set, `owed` is deleted here and the reply never comes.
    if (!call_.dbus_pending_call_set_notify(pending, notify, owed, release)) delete owed;
    call_.dbus_pending_call_unref(pending);
}

void DbusConnection::send(DBusMessage* message) {
    call_.dbus_message_set_no_reply(message, true);
    call_.dbus_connection_send(connection_, message, nullptr);
    call_.dbus_message_unref(message);
}

void DbusConnection::post(std::shared_ptr<DBusMessage> message, std::function<void(DBusMessage*)> handler) {
    foundation::RunLoop::current().post([owner = std::weak_ptr(self_), message, handler = std::move(handler)] {
        // The weak owner stops handlers of a destroyed connection; `handler` may be an empty
        // Signal.
        if (owner.lock() && handler) handler(message.get());
    });
}

DBusHandlerResult DbusConnection::filter(DBusConnection*, DBusMessage* message, void* self) {
    auto& connection = *static_cast<DbusConnection*>(self);
    const DbusLibrary& call = connection.call_;
    if (call.dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        foundation::RunLoop::current().post([owner = std::weak_ptr(connection.self_)] {
            // std::exchange empties lost_ before the call, so it runs at most once, and the
            // function that runs is a temporary that lives on if the callback destroys the
            // connection.
            if (const auto alive = owner.lock(); alive && (*alive)->lost_) std::exchange((*alive)->lost_, nullptr)();
        });
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (call.dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // The message stays the connection's: this is a reference of the task's own.
    connection.post(hold(call, static_cast<DBusMessage*>(call.dbus_message_ref(message))), connection.signal_);
    return DBUS_HANDLER_RESULT_HANDLED;
}

dbus_bool_t DbusConnection::addWatch(DBusWatch* watch, void* self) {
    static_cast<DbusConnection*>(self)->watchChanged(watch);
    // Returning true tells libdbus the watch was taken; adding and toggling share watchChanged,
    // which tells a new watch from a known one.
    return true;
}

void DbusConnection::removeWatch(DBusWatch* watch, void* self) { static_cast<DbusConnection*>(self)->watches_.erase(watch); }

void DbusConnection::toggleWatch(DBusWatch* watch, void* self) { static_cast<DbusConnection*>(self)->watchChanged(watch); }

void DbusConnection::watchChanged(DBusWatch* watch) {
    const foundation::FdEvent interest = interestOf(call_, watch);
    if (const auto known = watches_.find(watch); known != watches_.end()) {
        known->second.setInterest(interest);
        return;
    }
    watches_[watch] = foundation::RunLoop::current().addFdSource(
        call_.dbus_watch_get_unix_fd(watch), interest, [this, watch](foundation::FdEvent events) {
            // Handling the events may have queued whole messages, so a dispatch is asked for
            // afterwards.
            call_.dbus_watch_handle(watch, watchFlagsOf(events));
            dispatchSoon();
        });
}

dbus_bool_t DbusConnection::addTimeout(DBusTimeout* timeout, void* self) {
    static_cast<DbusConnection*>(self)->timeoutChanged(timeout);
    return true;
}

void DbusConnection::removeTimeout(DBusTimeout* timeout, void* self) {
    static_cast<DbusConnection*>(self)->timeouts_.erase(timeout);
}

void DbusConnection::toggleTimeout(DBusTimeout* timeout, void* self) {
    static_cast<DbusConnection*>(self)->timeoutChanged(timeout);
}

void DbusConnection::timeoutChanged(DBusTimeout* timeout) {
    // Replaced rather than updated, since the interval may have changed; a disabled timeout is
    // left with no timer.
    timeouts_.erase(timeout);
    if (!call_.dbus_timeout_get_enabled(timeout)) return;
    timeouts_[timeout] = foundation::RunLoop::current().addRepeatingTimer(
        call_.dbus_timeout_get_interval(timeout) / 1000.0, [this, timeout] {
            call_.dbus_timeout_handle(timeout);
            dispatchSoon();
        });
}

void DbusConnection::dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* self) {
    // Only queued data needs a dispatch; when this comes from inside dispatch(), the flag is
    // already clear and one more task is posted.
    if (status == DBUS_DISPATCH_DATA_REMAINS) static_cast<DbusConnection*>(self)->dispatchSoon();
}

void DbusConnection::dispatchSoon() {
    // std::exchange returns the old flag, so many wake-ups in one turn post a single task.
    if (std::exchange(dispatchPosted_, true)) return;
    foundation::RunLoop::current().post([owner = std::weak_ptr(self_)] {
        if (const auto alive = owner.lock()) (*alive)->dispatch();
    });
}

void DbusConnection::dispatch() {
    // Cleared first, so messages that come while dispatching can post another turn.
    dispatchPosted_ = false;
    while (call_.dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS)
        call_.dbus_connection_dispatch(connection_);
}

}  // namespace ui
