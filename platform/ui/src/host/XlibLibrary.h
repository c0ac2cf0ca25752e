// The Xlib functions the window host calls itself: the clipboard's connection of its own, and
// the keys of the window's X events. Loaded from the library SDL's X11 driver loaded: opening it
// again only takes another reference. Brings Xlib's names (Window, None, Bool ...): include it
// only in files kept out of the library's unity batches.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ui {

#define UI_XLIB_FUNCTIONS(X)                                                                       \
    X(XOpenDisplay) X(XCloseDisplay) X(XInternAtom) X(XCreateSimpleWindow) X(XDestroyWindow)       \
    X(XSelectInput) X(XGetSelectionOwner) X(XConvertSelection) X(XGetWindowProperty)               \
    X(XDeleteProperty) X(XFree) X(XPending) X(XNextEvent) X(XFlush) X(XLookupString)

struct XlibLibrary {
#define UI_XLIB_MEMBER(name) decltype(&::name) name = nullptr;
    UI_XLIB_FUNCTIONS(UI_XLIB_MEMBER)
#undef UI_XLIB_MEMBER
};

// Main thread only. Loaded on the first call; null (and logged once) when it cannot be.
const XlibLibrary* xlibLibrary();

}  // namespace ui
