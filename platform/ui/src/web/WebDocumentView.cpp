#include "web/WebDocumentView.h"

#include <cairo.h>

#include <algorithm>

#include "ui/Context.h"
#include "ui/Gestures.h"
#include "ui/Compositor.h"
#include "ui/Window.h"
#include "web/WebDocument.h"

namespace ui::web {

WebDocumentView::WebDocumentView(std::function<void(Point)> tapped) : tiles_([this] { tileArrived(); }) {
    setOpaque(false);
    addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        [this, tapped = std::move(tapped)](GestureRecognizer& tap) { tapped(tap.locationInView(this)); }));
}

void WebDocumentView::setDocument(std::shared_ptr<WebDocument> document) {
    if (coming_ && coming_->document == document) coming_.reset();
    document_ = std::move(document);
    // Shown with the layout whose first screen was drawn for it: one that comes before the first
    // frame (its pictures came) is laid once it is drawn as far.
    laid_ = document_ ? document_->drawing() : nullptr;
    setNeedsDisplay();
}

void WebDocumentView::prepare(std::shared_ptr<WebDocument> document, Size size, std::function<void()> ready) {
    // Layouts of the same page while it waits do not put its showing off.
    if (!coming_ || coming_->document != document)
        coming_ = Coming{std::move(document), size, nullptr,
                         foundation::RunLoop::current().addTimer(kMostSecondsUndrawn, [this] { comingReady(); })};
    coming_->size = size;
    coming_->ready = std::move(ready);
    checkComing();
}

void WebDocumentView::checkComing() {
    if (!coming_) return;
    updateStanding();
    const auto drawing = coming_->document->drawing();
    if (!drawing) return;
    const Rect first{0, 0, coming_->size.width, std::min(coming_->size.height, double(coming_->document->height()))};
    tiles_.want(PageTiles::Asker::Coming, drawing, scale(), first);
    if (tiles_.coverage(*drawing, scale(), first).isWhole()) comingReady();
}

void WebDocumentView::comingReady() {
    if (!coming_) return;
    // Its tiles stay asked for until a frame asks for them itself.
    auto ready = std::move(coming_->ready);
    coming_.reset();
    if (ready) ready();
}

void WebDocumentView::tileArrived() {
    setNeedsDisplay();
    checkComing();
}

double WebDocumentView::scale() const { return scale_ > 0 ? scale_ : composedScale(); }

Rect WebDocumentView::visiblePart() const {
    const View* scroller = superview();
    const Rect seen = scroller ? convertRectFrom(scroller->bounds(), scroller) : bounds();
    return seen.intersection(bounds());
}

void WebDocumentView::updateStanding() {
    const auto inFront = [this] {
        Window* shownOn = window();
        if (!shownOn || shownOn != Window::keyWindow()) return false;
        // The screen it is on: the window's subview around it, shown as the view is.
        const View* screen = this;
        for (; screen->superview() != shownOn; screen = screen->superview())
            if (screen->isHidden()) return false;
        const Rect whole = shownOn->bounds();
        const auto& screens = shownOn->subviews();
        const auto top = std::find_if(screens.rbegin(), screens.rend(), [&](const auto& view) {
            const Rect f = view->frame();
            return !view->isHidden() && f.x <= whole.x && f.y <= whole.y && f.maxX() >= whole.maxX() && f.maxY() >= whole.maxY();
        });
        return !screen->isHidden() && (top == screens.rend() || top->get() == screen);
    };
    const bool front = inFront();
    tiles_.setStanding(front ? TileLane::Standing::Front : TileLane::Standing::Behind);
    // Its pictures, too: of the page shown and of the one about to be.
    if (document_) document_->setInFront(front);
    if (coming_) coming_->document->setInFront(front);
}

void WebDocumentView::didMoveToWindow() { updateStanding(); }

std::shared_ptr<const PageDrawing> WebDocumentView::drawingToLay(const Rect& visible) {
    const auto latest = document_ ? document_->drawing() : nullptr;
    if (!latest) {
        laid_.reset();
        tiles_.forget(PageTiles::Asker::Frame);
        tiles_.forget(PageTiles::Asker::Laid);
        return nullptr;
    }
    // The tiles laid are kept while the latest are asked for.
    if (laid_ && laid_ != latest) tiles_.want(PageTiles::Asker::Laid, laid_, scale(), visible, {}, false);
    // Ahead of what is in sight: a screen above and below, for scrolling either way.
    tiles_.want(PageTiles::Asker::Frame, latest, scale(), visible, visible.insetBy(0, -visible.height).intersection(bounds()));
    if (!coming_) tiles_.forget(PageTiles::Asker::Coming);
    if (laid_ != latest &&
        (!laid_ || tiles_.coverage(*latest, scale(), visible).drawn >= tiles_.coverage(*laid_, scale(), visible).drawn)) {
        laid_ = latest;
        tiles_.forget(PageTiles::Asker::Laid);
    }
    return laid_;
}

bool WebDocumentView::isDrawing() {
    updateStanding();
    const Rect visible = visiblePart();
    const auto laid = drawingToLay(visible);
    return laid && (laid != document_->drawing() || !tiles_.coverage(*laid, scale(), visible).isWhole());
}

void WebDocumentView::draw(Context& context, const Rect& rect) {
    updateStanding();
    if (!document_) return;
    cairo_t* cr = context.cairo();
    // Only what the scroll view shows: a long page is not laid whole every frame.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const Rect visible = rect.intersection({x1, y1, x2 - x1, y2 - y1}).intersection(bounds());
    if (visible.isEmpty()) return;
    // Tiles are drawn at the frame's scale; one turned or skewed (a view animating) lays those
    // drawn for the frames before.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0) scale_ = m.xx;
    document_->showing(visiblePart());
    if (const auto laid = drawingToLay(visible)) tiles_.lay(cr, *laid, scale(), visible);
}

}  // namespace ui::web
