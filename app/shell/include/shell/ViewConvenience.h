// Reading and writing single parts of a view's frame, and questions about a
// view's direct subviews.
#pragma once

#include <typeinfo>

#include "ui/View.h"

namespace shell {

ui::Point frameOrigin(const ui::View& view);
void setFrameOrigin(ui::View& view, ui::Point origin);  // keeps the size
ui::Size frameSize(const ui::View& view);
void setFrameSize(ui::View& view, ui::Size size);  // keeps the origin
double frameX(const ui::View& view);
void setFrameX(ui::View& view, double x);
double frameY(const ui::View& view);
void setFrameY(ui::View& view, double y);
// x + width; setting it moves the view so its right edge lands there, width unchanged.
double frameRight(const ui::View& view);
void setFrameRight(ui::View& view, double right);
// y + height; setting it moves the view, height unchanged.
double frameBottom(const ui::View& view);
void setFrameBottom(ui::View& view, double bottom);
double frameWidth(const ui::View& view);
void setFrameWidth(ui::View& view, double width);  // keeps origin and height
double frameHeight(const ui::View& view);
void setFrameHeight(ui::View& view, double height);  // keeps origin and width

// True when `subview` is one of the view's direct subviews.
bool containsSubView(const ui::View& view, const ui::View* subview);
// True when a direct subview is exactly of the given class; subclasses do not count.
bool containsSubViewOfClassType(const ui::View& view, const std::type_info& type);
template <class T>
bool containsSubViewOfClassType(const ui::View& view) { return containsSubViewOfClassType(view, typeid(T)); }

}  // namespace shell
