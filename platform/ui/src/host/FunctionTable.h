// A table of a library's functions, bound by name from a list (an X-macro of the names): the
// libraries the window host loads with the first window (SDL2, Xlib, libdbus) fill one each.
#pragma once

#include <foundation/Log.h>
#include <foundation/SharedLibrary.h>

#include <optional>

// Binds the function of that name into `functions` from `library`; `bound` falls once one fails.
#define UI_BIND_FUNCTION(name) bound = bound && library.bind(functions.name, #name);

namespace ui {

// Opens `fileName` and binds every function `bindAll(library, table)` asks for; none (and logged,
// named as `what`) where the library or one of them is missing.
template <class Table, class BindAll>
std::optional<Table> loadFunctionTable(const char* fileName, const char* what, BindAll bindAll) {
    foundation::SharedLibrary library(fileName);
    Table functions;
    if (library.isOpen() && bindAll(library, functions)) return functions;
    foundation::log::info("ui: ", what, " cannot be loaded: ", library.error());
    return std::nullopt;
}

}  // namespace ui
