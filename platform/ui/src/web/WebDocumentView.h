// The view inside a web view's scroll view that is as tall as the page: it
// draws the visible part of the page and turns taps into clicks.
#pragma once

#include <functional>
#include <memory>

#include "ui/View.h"

namespace ui::web {

class WebDocument;

class WebDocumentView final : public View {
public:
    explicit WebDocumentView(std::function<void(Point)> tapped);

    void setDocument(std::shared_ptr<WebDocument> document);
    void draw(Context& context, const Rect& rect) override;

private:
    std::shared_ptr<WebDocument> document_;
};

}  // namespace ui::web
