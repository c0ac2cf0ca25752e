/*
 * Loads libX11.so.6 once, on the first call, and binds every function UI_XLIB_FUNCTIONS names;
 * later calls reuse that table, or null.
 */
#include "host/XlibLibrary.h"

#include "host/FunctionTable.h"

namespace ui {

const XlibLibrary* xlibLibrary() {
    static const std::optional<XlibLibrary> loaded =
        loadFunctionTable<XlibLibrary>("libX11.so.6", "Xlib", [](auto& library, XlibLibrary& functions) {
            bool bound = true;
            UI_XLIB_FUNCTIONS(UI_BIND_FUNCTION)
            return bound;
        });
    return loaded ? &*loaded : nullptr;
}

}  // namespace ui
