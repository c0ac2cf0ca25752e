#include "shell/ViewConvenience.h"

#include <algorithm>

namespace shell {

using ui::Rect;

ui::Point frameOrigin(const ui::View& view) { return view.frame().origin(); }
void setFrameOrigin(ui::View& view, ui::Point origin) { view.setFrame(Rect(origin, view.frame().size())); }
ui::Size frameSize(const ui::View& view) { return view.frame().size(); }
void setFrameSize(ui::View& view, ui::Size size) { view.setFrame(Rect(view.frame().origin(), size)); }

double frameX(const ui::View& view) { return view.frame().x; }
void setFrameX(ui::View& view, double x) {
    Rect f = view.frame();
    f.x = x;
    view.setFrame(f);
}

double frameY(const ui::View& view) { return view.frame().y; }
void setFrameY(ui::View& view, double y) {
    Rect f = view.frame();
    f.y = y;
    view.setFrame(f);
}

double frameRight(const ui::View& view) { return view.frame().maxX(); }
void setFrameRight(ui::View& view, double right) { setFrameX(view, right - view.frame().width); }

double frameBottom(const ui::View& view) { return view.frame().maxY(); }
void setFrameBottom(ui::View& view, double bottom) { setFrameY(view, bottom - view.frame().height); }

double frameWidth(const ui::View& view) { return view.frame().width; }
void setFrameWidth(ui::View& view, double width) {
    Rect f = view.frame();
    f.width = width;
    view.setFrame(f);
}

double frameHeight(const ui::View& view) { return view.frame().height; }
void setFrameHeight(ui::View& view, double height) {
    Rect f = view.frame();
    f.height = height;
    view.setFrame(f);
}

bool containsSubView(const ui::View& view, const ui::View* subview) {
    return std::any_of(view.subviews().begin(), view.subviews().end(),
                       [subview](const auto& v) { return v.get() == subview; });
}

bool containsSubViewOfClassType(const ui::View& view, const std::type_info& type) {
    return std::any_of(view.subviews().begin(), view.subviews().end(),
                       [&type](const auto& v) { return typeid(*v) == type; });
}

}  // namespace shell
