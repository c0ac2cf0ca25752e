// The view inside a web view's scroll view that is as tall as the page: it lays the tiles of the
// part of the page in sight, drawn off the main thread (PageTiles.h), and turns taps into clicks.
#pragma once

#include <foundation/RunLoop.h>

#include <functional>
#include <memory>
#include <optional>

#include "ui/View.h"
#include "web/PageTiles.h"

namespace ui::web {

class WebDocument;

class WebDocumentView final : public View {
public:
    // A page is shown before its first screen is drawn once it has waited this long (seconds on
    // the run loop's clock): the tiles still missing show the background until they come.
    static constexpr double kMostSecondsUndrawn = 1;

    explicit WebDocumentView(std::function<void(Point)> tapped);

    void setDocument(std::shared_ptr<WebDocument> document);
    // Has the first screen (`size` from the top) of `document`, laid out, drawn before it is
    // shown, then runs `ready`: once it is drawn, or after kMostSecondsUndrawn. The page's later
    // layouts are drawn instead as they come; a later call for another page replaces this one.
    void prepare(std::shared_ptr<WebDocument> document, Size size, std::function<void()> ready);
    // True while part of the page in sight is not drawn yet. Asks for it, as the next frame would.
    bool isDrawing();
    // Where the view stood among those the drawing worker serves when it last looked (below).
    TileLane::Standing standing() const { return tiles_.standing(); }

    void draw(Context& context, const Rect& rect) override;
    void didMoveToWindow() override;

private:
    struct Coming {
        std::shared_ptr<WebDocument> document;
        Size size;
        std::function<void()> ready;
        foundation::Timer deadline;
    };

    // What frames lay over `visible`, having asked for what they lack: the drawing of the latest
    // layout once it covers the part in sight as well as the one laid before (a page laid out
    // again shows as it was until it is drawn anew), null before there is one.
    std::shared_ptr<const PageDrawing> drawingToLay(const Rect& visible);
    // The part of the page the scroll view shows.
    Rect visiblePart() const;
    // Tells the drawing worker, and the pages' picture fetches, where the view stands
    // (TileLane::Standing): in front while it is shown on the key window's top screen, the last
    // of the window's subviews that covers it whole (a screen presented over it is one; one
    // pushed over it takes it out of the window). Looked at as the view is drawn or asks for
    // tiles, and as it comes or goes from a window.
    void updateStanding();
    void tileArrived();
    void checkComing();
    void comingReady();

    std::shared_ptr<WebDocument> document_;
    std::shared_ptr<const PageDrawing> laid_;
    std::optional<Coming> coming_;
    // Device pixels a point: of this view's last frame, or before its first, of the screen's.
    double scale() const;
    double scale_ = 0;
    PageTiles tiles_;
};

}  // namespace ui::web
