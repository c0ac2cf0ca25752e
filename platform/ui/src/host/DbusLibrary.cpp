/*
 * Loads libdbus once, on the first call, and binds each function UI_DBUS_FUNCTIONS names; the
 * success or failure is kept for later calls.
 */
#include "host/DbusLibrary.h"

#include "host/FunctionTable.h"

namespace ui {

const DbusLibrary* dbusLibrary() {
    static const std::optional<DbusLibrary> loaded =
        loadFunctionTable<DbusLibrary>("libdbus-1.so.3", "libdbus", [](auto& library, DbusLibrary& functions) {
            bool bound = true;
            UI_DBUS_FUNCTIONS(UI_BIND_FUNCTION)
            return bound;
        });
    return loaded ? &*loaded : nullptr;
}

}  // namespace ui
