#include "web/WebDocumentView.h"

#include <cairo.h>

#include "ui/Context.h"
#include "ui/Gestures.h"
#include "web/WebDocument.h"

namespace ui::web {

WebDocumentView::WebDocumentView(std::function<void(Point)> tapped) {
    setOpaque(false);
    addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        [this, tapped = std::move(tapped)](GestureRecognizer& tap) { tapped(tap.locationInView(this)); }));
}

void WebDocumentView::setDocument(std::shared_ptr<WebDocument> document) {
    document_ = std::move(document);
    setNeedsDisplay();
}

void WebDocumentView::draw(Context& context, const Rect& rect) {
    if (!document_) return;
    // Only what the scroll view shows: a long page is not drawn whole every frame.
    double x1, y1, x2, y2;
    cairo_clip_extents(context.cairo(), &x1, &y1, &x2, &y2);
    const Rect visible = rect.intersection({x1, y1, x2 - x1, y2 - y1});
    if (visible.isEmpty()) return;
    document_->draw(context.cairo(), visible);
}

}  // namespace ui::web
