// A private connection to a message bus on the main thread's run loop: libdbus's socket and
// time-outs are the loop's sources and timers, and replies and signals are handled as the loop
// runs. Nothing here waits on the peer.
#pragma once

#include <foundation/RunLoop.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/DbusLibrary.h"

namespace ui {

// Main thread only; made and used on the thread's run loop.
class DbusConnection {
public:
    // A method's reply, or the error that came instead (a message of type
    // DBUS_MESSAGE_TYPE_ERROR: the peer refused, or the connection ended first). Borrowed.
    using Reply = std::function<void(DBusMessage* reply)>;
    // A signal sent to this connection (or one it asked to hear). Borrowed.
    using Signal = std::function<void(DBusMessage* signal)>;

    // Connects to `address` (a bus's "unix:path=..." address). Null where libdbus cannot be loaded
    // or nothing listens there. `signal` gets the signals that come; `lost` is called once, on
    // the loop, when the peer ends the connection (replies still owed then come as errors first).
    static std::unique_ptr<DbusConnection> open(const std::string& address, Signal signal, std::function<void()> lost);
    ~DbusConnection();
    DbusConnection(const DbusConnection&) = delete;
    DbusConnection& operator=(const DbusConnection&) = delete;

    const DbusLibrary& library() const { return call_; }
    // Sends a method call made with library() and takes it; `reply` is called on the loop with its
    // reply, never from inside call() and never after this connection went.
    void call(DBusMessage* message, Reply reply);
    // Sends a message made with library() and takes it; no reply is asked for.
    void send(DBusMessage* message);

private:
    DbusConnection(const DbusLibrary& library, DBusConnection* connection, Signal signal, std::function<void()> lost);
    static dbus_bool_t addWatch(DBusWatch* watch, void* self);
    static void removeWatch(DBusWatch* watch, void* self);
    static void toggleWatch(DBusWatch* watch, void* self);
    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* self);
    static void removeTimeout(DBusTimeout* timeout, void* self);
    static void toggleTimeout(DBusTimeout* timeout, void* self);
    static void dispatchStatusChanged(DBusConnection* connection, DBusDispatchStatus status, void* self);
    static DBusHandlerResult filter(DBusConnection* connection, DBusMessage* message, void* self);
    void watchChanged(DBusWatch* watch);
    void timeoutChanged(DBusTimeout* timeout);
    // Hands on what came, after the loop's turn that read it.
    void dispatchSoon();
    void dispatch();
    // Hands `message` to `handler` on a later turn of the loop, in the order messages came.
    void post(std::shared_ptr<DBusMessage> message, std::function<void(DBusMessage*)> handler);

    const DbusLibrary& call_;
    DBusConnection* connection_;
    Signal signal_;
    std::function<void()> lost_;
    std::map<DBusWatch*, foundation::FdSource> watches_;
    std::map<DBusTimeout*, foundation::Timer> timeouts_;
    bool dispatchPosted_ = false;
    // Reset when the connection goes: replies and posted work for it are dropped then.
    std::shared_ptr<DbusConnection*> self_ = std::make_shared<DbusConnection*>(this);
};

}  // namespace ui
