/*
 * Gets and sets single parts of a view's frame, and looks for a subview by identity or by dynamic
 * type. Each setter changes one part and keeps the others, then writes the whole frame back
 * through setFrame.
 */
#include "shell/ViewConvenience.h"

#include <algorithm>

namespace shell {

using ui::Rect;

namespace {
// Copies the frame, lets the edit change that copy, and sets it back: the view only takes a frame
// through setFrame, never by changing it in place.
template <class Edit>
void editFrame(ui::View& view, Edit edit) {
    Rect f = view.frame();
    edit(f);
    view.setFrame(f);
}
}  // namespace

ui::Point frameOrigin(const ui::View& view) { return view.frame().origin(); }
void setFrameOrigin(ui::View& view, ui::Point origin) { view.setFrame(Rect(origin, view.frame().size())); }
ui::Size frameSize(const ui::View& view) { return view.frame().size(); }
void setFrameSize(ui::View& view, ui::Size size) { view.setFrame(Rect(view.frame().origin(), size)); }

double frameX(const ui::View& view) { return view.frame().x; }
void setFrameX(ui::View& view, double x) { editFrame(view, [x](Rect& f) { f.x = x; }); }

double frameY(const ui::View& view) { return view.frame().y; }
void setFrameY(ui::View& view, double y) { editFrame(view, [y](Rect& f) { f.y = y; }); }

double frameRight(const ui::View& view) { return view.frame().maxX(); }
// Moves the view without resizing it: for a width of 40, a right edge of 100 gives x = 60.
void setFrameRight(ui::View& view, double right) { setFrameX(view, right - view.frame().width); }

double frameBottom(const ui::View& view) { return view.frame().maxY(); }
// Moves the view without resizing it, the same way as setFrameRight does for x.
void setFrameBottom(ui::View& view, double bottom) { setFrameY(view, bottom - view.frame().height); }

double frameWidth(const ui::View& view) { return view.frame().width; }
void setFrameWidth(ui::View& view, double width) { editFrame(view, [width](Rect& f) { f.width = width; }); }

double frameHeight(const ui::View& view) { return view.frame().height; }
void setFrameHeight(ui::View& view, double height) { editFrame(view, [height](Rect& f) { f.height = height; }); }

// Only direct subviews count, compared by pointer; a null subview always gives false.
bool containsSubView(const ui::View& view, const ui::View* subview) {
    return std::any_of(view.subviews().begin(), view.subviews().end(),
                       [subview](const auto& v) { return v.get() == subview; });
}

// typeid of the object itself is compared, so a subclass of the asked type does not match.
bool containsSubViewOfClassType(const ui::View& view, const std::type_info& type) {
    return std::any_of(view.subviews().begin(), view.subviews().end(),
                       [&type](const auto& v) { return typeid(*v) == type; });
}

}  // namespace shell
