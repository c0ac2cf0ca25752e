/*
 * Draws and drives one node of the knowledge map. Line is the connector drawn to the node, and
 * LineService holds its label, box, tinted backing and fold control, together with the group of
 * children it unfolds into. makeLineToView places the views in a group's layer and the touch
 * methods switch the highlight colours. showOrHide flips currentStatus and hides or shows the
 * child groups below.
 */
#include "knowledgemap/view/LineService.h"

#include <cmath>

#include "knowledgemap/model/Models.h"
#include "knowledgemap/view/LinesService.h"
#include "knowledgemap/view/ViewUtils.h"
#include "ui/Context.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace knowledgemap {

Line::Line(ui::Point start, ui::Point end, ui::Point oraStart, ui::Point oraEnd, double width, ui::Color color)
    : lineColor(color), isLeft(end.x < start.x), lineWidth(width), oraStartPoint(oraStart), oraEndPoint(oraEnd),
      startPoint(start), endPoint(end) {}

// A span under 10 points high after truncation is drawn straight, with every control point on the
// end. A taller one becomes an S-curve whose control points sit 40 points out from each end,
// toward the other end. Example: dy 9.7 truncates to 9 and stays straight, while dy -12 curves.
ConnectorPath Line::path() const {
    const float dy = static_cast<float>(endPoint.y - startPoint.y);
    if (std::abs(std::trunc(dy)) <= 9) return {startPoint, endPoint, endPoint, endPoint};
    const double pull = isLeft ? 40 : -40;
    return {startPoint,
            {static_cast<float>(startPoint.x - pull), startPoint.y},
            {static_cast<float>(endPoint.x + pull), endPoint.y},
            endPoint};
}

void Line::draw(ui::Context& context) const {
    const ConnectorPath p = path();
    context.beginPath();
    context.setLineWidth(lineWidth);
    context.moveTo(p.start);
    context.curveTo(p.control1, p.control2, p.end);
    context.setStrokeColor(lineColor);
    context.setLineCap(ui::LineCap::Round);
    context.strokePath();
}

LineService::LineService(std::shared_ptr<Line> l, std::shared_ptr<Children> node, bool left,
                         const std::shared_ptr<LinesService>& group)
    : line(std::move(l)), children(std::move(node)), isLeft(left), currentLinesService(group) {}

// Views go in from back to front: the tinted backing, the bordered box, the caption, then the
// control. The control is made only for a node with sub nodes and control info; the container
// keeps it, and this node holds it weakly.
void LineService::makeLineToView(ui::View& container, const ui::ImagePtr& dec, const ui::ImagePtr& add) {
    boxa = ui::View::make(nodeNameInfo.nameBoxFrame);
    boxa->setBackgroundColor(line->lineColor);
    boxa->setAlpha(0.2);
    boxa->layer().setCornerRadius(6);
    container.addSubview(boxa);

    box = ui::View::make(nodeNameInfo.nameBoxFrame);
    box->layer().setCornerRadius(6);
    box->layer().setBorderWidth(line->lineWidth);
    box->layer().setBorderColor(line->lineColor);
    box->setClipsToBounds(true);
    container.addSubview(box);

    name = std::make_shared<ui::Label>(nodeNameInfo.frame);
    name->setBackgroundColor(ui::Color::clearColor());
    name->setFont(ui::Font::systemFont(18));
    name->setNumberOfLines(0);
    name->setLineBreakMode(ui::LineBreakMode::CharWrap);
    name->setTextColor(ui::Color::blackColor());
    name->setText(children->caption());
    name->setUserInteractionEnabled(false);
    container.addSubview(name);

    if (children->subNum == 0 || !contractInfo) return;
    // The dec image shows while unfolded and the add image while folded, matching what showOrHide
    // sets.
    auto control = std::make_shared<ui::ImageView>(contractInfo->currentStatus ? dec : add);
    control->setFrame(contractInfo->frame);
    contract = control;
    container.addSubview(std::move(control));
}

void LineService::nodeIstouched() {
    isTouched = true;
    if (boxa) {
        boxa->setAlpha(1.0);
        boxa->setBackgroundColor(ViewUtils::getColor("8ba0b5"));
    }
    if (name) name->setTextColor(ViewUtils::getColor("ffffff"));
    if (box) box->layer().setBorderColor(ViewUtils::getColor("ffffff"));
}

// Restores exactly the look makeLineToView gave.
void LineService::nodeIsReleaseTouched() {
    isTouched = false;
    if (boxa) {
        boxa->setAlpha(0.2);
        boxa->setBackgroundColor(line->lineColor);
    }
    if (name) name->setTextColor(ui::Color::blackColor());
    if (box) box->layer().setBorderColor(line->lineColor);
}

bool LineService::isTouchInContractView(ui::Point point, const ui::Rect& currentFrame) const {
    if (!contractInfo) return false;
    const ui::Rect& f = contractInfo->frame;
    // The point is made relative to currentFrame because contractInfo->frame is in the group's
    // coordinates, and 15 points of slop are allowed on each side.
    const double x = point.x - currentFrame.x;
    const double y = point.y - currentFrame.y;
    return f.x - 15 < x && x < f.x + f.width + 15 && f.y - 15 < y && y < f.y + f.height + 15;
}

// The image and the branch are chosen from currentStatus before it flips. An unfolded node gets
// the add image and has its branch hidden.
void LineService::showOrHide() {
    if (auto control = contract.lock()) control->setImage(ui::Image::named(currentStatus ? "add.jpg" : "dec.jpg"));
    if (linesService) showOrHide(currentStatus, *linesService);
    currentStatus = !currentStatus;
}

// Only unfolded members carry the change further, so a sub-branch folded on its own stays hidden
// when its parent is shown again.
void LineService::showOrHide(bool hide, LinesService& group) {
    if (group.linesView) group.linesView->setHidden(hide);
    group.isAddShow = !hide;
    for (const auto& member : *group.lineServices)
        if (member->linesService && member->currentStatus) showOrHide(hide, *member->linesService);
}

}  // namespace knowledgemap
