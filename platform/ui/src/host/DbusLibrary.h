// The libdbus functions the window host's input-method client calls. libdbus is loaded with the
// first input method looked for, as SDL2 is with the first window: programs that never open one
// do not load it.
#pragma once

#include <dbus/dbus.h>

namespace ui {

#define UI_DBUS_FUNCTIONS(X)                                                                       \
    X(dbus_error_init) X(dbus_error_free) X(dbus_get_local_machine_id) X(dbus_free)                \
    X(dbus_connection_open_private) X(dbus_connection_close) X(dbus_connection_unref)              \
    X(dbus_connection_set_exit_on_disconnect) X(dbus_connection_set_watch_functions)               \
    X(dbus_connection_set_timeout_functions) X(dbus_connection_set_dispatch_status_function)       \
    X(dbus_connection_get_dispatch_status) X(dbus_connection_dispatch)                             \
    X(dbus_connection_add_filter) X(dbus_connection_send) X(dbus_connection_send_with_reply)       \
    X(dbus_watch_get_unix_fd) X(dbus_watch_get_flags) X(dbus_watch_get_enabled)                    \
    X(dbus_watch_handle) X(dbus_timeout_get_interval) X(dbus_timeout_get_enabled)                  \
    X(dbus_timeout_handle) X(dbus_pending_call_set_notify) X(dbus_pending_call_steal_reply)        \
    X(dbus_pending_call_unref) X(dbus_message_new_method_call) X(dbus_message_ref)                 \
    X(dbus_message_unref) X(dbus_message_append_args) X(dbus_message_set_no_reply)                 \
    X(dbus_message_set_auto_start) X(dbus_message_get_type) X(dbus_message_is_signal)              \
    X(dbus_message_get_path) X(dbus_message_get_interface) X(dbus_message_get_member)              \
    X(dbus_message_iter_init) X(dbus_message_iter_get_arg_type) X(dbus_message_iter_get_basic)     \
    X(dbus_message_iter_next) X(dbus_message_iter_recurse)

struct DbusLibrary {
#define UI_DBUS_MEMBER(name) decltype(&::name) name = nullptr;
    UI_DBUS_FUNCTIONS(UI_DBUS_MEMBER)
#undef UI_DBUS_MEMBER
};

// Main thread only. Loads libdbus on the first call; null (and logged once) when it cannot be.
const DbusLibrary* dbusLibrary();

}  // namespace ui
