/*
 * Draws a capsule-shaped progress bar: an outline inset 2 points and filled with the remaining
 * colour, then a progress fill inset 4 points whose right edge sits at progress_ times the view
 * width. draw() builds each path between beginPath and a fill or stroke, so the outline path is
 * built twice, once for the fill and once for the stroke. Colours and progress_ are read each time
 * draw runs.
 */
#include "shell/widgets/BarProgressView.h"

#include <cmath>
#include <numbers>

#include "ui/Context.h"

namespace shell {

// Starts at 120 by 20 and transparent, so only the drawn capsule shows.
BarProgressView::BarProgressView() : ui::View(ui::Rect{0, 0, 120, 20}) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
}

void BarProgressView::draw(ui::Context& context, const ui::Rect&) {
    const float width = float(bounds().width), height = float(bounds().height);
    context.setLineWidth(2);
    context.setFillColor(remainingColor_);
    context.beginPath();
    addOutline(context, width, height);
    context.fillPath();
    context.setStrokeColor(lineColor_);
    context.beginPath();
    addOutline(context, width, height);
    context.strokePath();

    context.setFillColor(progressColor_);
    context.beginPath();
    addFill(context, width, height);
    context.fillPath();
}

// A capsule 2 points inside the bounds.
void BarProgressView::addOutline(ui::Context& context, float w, float h) const {
    // Example: a 20-high view gives a radius of 8, with both caps centred on y = 10.
    const float radius = h / 2 - 2;
    context.moveTo({2, h / 2});
    context.addArcToPoint({2, 2}, {radius + 2, 2}, radius);
    context.lineTo({w - radius - 2, 2});
    context.addArcToPoint({w - 2, 2}, {w - 2, h / 2}, radius);
    context.addArcToPoint({w - 2, h - 2}, {w - radius - 2, h - 2}, radius);
    context.lineTo({radius + 2, h - 2});
    context.addArcToPoint({2, h - 2}, {2, h / 2}, radius);
}

// The filled part, 4 points inside the bounds, as an upper and a lower half. A fill
// that would end inside the left cap fills the whole cap; one that reaches into the
// right cap follows its curve.
void BarProgressView::addFill(ui::Context& context, float w, float h) const {
    const float r = h / 2 - 2 - 2;
    const float amount = progress_ * w;
    const ui::Point leftMiddle{4, h / 2};
    // Example: with w = 120 and h = 20, r is 6, so a fill amount from 10 to 110 gets a straight
    // right edge.
    if (amount >= r + 4 && amount <= w - r - 4) {
        context.moveTo(leftMiddle);
        context.addArcToPoint({4, 4}, {r + 4, 4}, r);
        context.lineTo({amount, 4});
        context.lineTo({amount, r + 4});
        context.moveTo(leftMiddle);
        context.addArcToPoint({4, h - 4}, {r + 4, h - 4}, r);
        context.lineTo({amount, h - 4});
        context.lineTo({amount, r + 4});
    } else if (amount > r + 4) {
        const float x = amount - (w - r - 4);
        // The acos of the overshoot past the cap centre, divided by the radius, gives the angle
        // where the fill's edge cuts the cap. An overshoot beyond r makes acos return NaN, which
        // is then treated as angle 0.
        float angle = std::acos(x / r);
        if (std::isnan(angle)) angle = 0;
        const ui::Point capCenter{w - r - 4, h / 2};
        context.moveTo(leftMiddle);
        context.addArcToPoint({4, 4}, {r + 4, 4}, r);
        context.lineTo({w - r - 4, 4});
        context.addArc(capCenter, r, std::numbers::pi, -angle, true);
        context.lineTo({amount, h / 2});
        context.moveTo(leftMiddle);
        context.addArcToPoint({4, h - 4}, {r + 4, h - 4}, r);
        context.lineTo({w - r - 4, h - 4});
        context.addArc(capCenter, r, -std::numbers::pi, angle, false);
        context.lineTo({amount, h / 2});
    } else if (amount > 0) {
        context.moveTo(leftMiddle);
        context.addArcToPoint({4, 4}, {r + 4, 4}, r);
        context.lineTo({r + 4, h / 2});
        context.moveTo(leftMiddle);
        context.addArcToPoint({4, h - 4}, {r + 4, h - 4}, r);
        context.lineTo({r + 4, h / 2});
    }
}

}  // namespace shell
