/*
 * Finds the group member whose label lies under a touch, and draws the layer that holds a group's
 * lines. Both isTouchIn methods move the touch point by the origin of their frame, then ask
 * memberWithLabelAt. That function returns the first member, in order, whose label frame strictly
 * contains the point, and the caller remembers any hit.
 */
#include "knowledgemap/view/LinesService.h"

#include "ui/Image.h"

namespace knowledgemap {

namespace {

// Edges are excluded, so a point on a label's border hits nothing: with frame {10,10,20,20}, the
// point (10,15) misses.
bool strictlyInside(const ui::Rect& r, ui::Point p) {
    return r.x < p.x && p.x < r.x + r.width && r.y < p.y && p.y < r.y + r.height;
}

}  // namespace

std::shared_ptr<LineService> memberWithLabelAt(const LineServices& members, ui::Point local) {
    for (const auto& member : members)
        if (strictlyInside(member->nodeNameInfo.frame, local)) return member;
    return nullptr;
}

bool LinesService::isTouchIn(ui::Point point) {
    auto hit = memberWithLabelAt(*lineServices, {point.x - frame.x, point.y - frame.y});
    if (!hit) return false;
    lineService = hit;
    return true;
}

LinesView::LinesView(std::shared_ptr<LineServices> lineServices, const ui::Rect& frame)
    : ui::View(frame), lineServices_(std::move(lineServices)) {
    setBackgroundColor(ui::Color::clearColor());
}

void LinesView::setParameters(std::shared_ptr<LineServices> lineServices, const ui::Rect& frame) {
    setFrame(frame);
    lineServices_ = std::move(lineServices);
}

void LinesView::draw(ui::Context& context, const ui::Rect&) {
    for (const auto& member : *lineServices_) member->drawLine(context);
}

void LinesView::drawViewContent() {
    // Loads each image once and gives both to every member.
    const ui::ImagePtr dec = ui::Image::named("dec.jpg");
    const ui::ImagePtr add = ui::Image::named("add.jpg");
    for (const auto& member : *lineServices_) member->makeLineToView(*this, dec, add);
}

bool LinesView::isTouchIn(ui::Point point) {
    const ui::Rect f = frame();
    auto hit = memberWithLabelAt(*lineServices_, {point.x - f.x, point.y - f.y});
    if (!hit) return false;
    lineService_ = hit;
    return true;
}

}  // namespace knowledgemap
