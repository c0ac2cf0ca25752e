/*
 * Draws a 37-point round progress mark from progress_. It is either a pie wedge inside a circle
 * or, when annular_ is set, a ring arc over a full background ring. Both forms start at twelve
 * o'clock and sweep 2π times progress_.
 */
#include "shell/widgets/RoundProgressView.h"

#include <cmath>
#include <numbers>

#include "ui/Context.h"
#include "ui/Screen.h"

namespace shell {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kStartAngle = -kPi / 2;  // twelve o'clock

// Systems before 7 drew a thicker ring with round ends.
bool drawsClassicRing() { return ui::Device::current().systemVersionNumber() < 7; }

}  // namespace

RoundProgressView::RoundProgressView() : ui::View(ui::Rect{0, 0, 37, 37}) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
}

void RoundProgressView::draw(ui::Context& context, const ui::Rect&) {
    if (annular_)
        drawRing(context);
    else
        drawPie(context);
}

void RoundProgressView::drawPie(ui::Context& context) const {
    const ui::Rect b = bounds();
    const ui::Rect circle = b.insetBy(2, 2);
    context.setFillColor(backgroundTint_);
    context.setStrokeColor(progressTint_);
    context.setLineWidth(2);
    context.beginPath();
    context.addEllipse(circle);
    context.fillAndStrokePath();

    const ui::Point center{b.width / 2, b.height / 2};
    // Same radius as the inset circle, so the wedge fills it.
    const double radius = (b.width - 4) / 2;
    context.setFillColor(ui::Color::whiteColor());
    context.beginPath();
    context.moveTo(center);
    // With progress 0.25 the end angle is -π/2 + π/2 = 0.
    context.addArc(center, radius, kStartAngle, kStartAngle + 2 * kPi * progress_, true);
    context.closePath();
    context.fillPath();
}

void RoundProgressView::drawRing(ui::Context& context) const {
    const ui::Rect b = bounds();
    const bool classic = drawsClassicRing();
    const double lineWidth = classic ? 5 : 2;
    const ui::Point center{b.width / 2, b.height / 2};
    // Half the line width is taken off so the stroke stays inside the bounds. At 37 points this
    // gives radius 16 with the classic 5-point line, and 17.5 with the 2-point line.
    const double radius = (b.width - lineWidth) / 2;
    context.setLineWidth(lineWidth);

    context.setLineCap(ui::LineCap::Butt);
    context.setStrokeColor(backgroundTint_);
    context.beginPath();
    // The background runs the whole circle, from -π/2 round to 3π/2.
    context.addArc(center, radius, kStartAngle, 3 * kPi / 2, true);
    context.strokePath();

    context.setLineCap(classic ? ui::LineCap::Round : ui::LineCap::Square);
    context.setStrokeColor(progressTint_);
    context.beginPath();
    context.addArc(center, radius, kStartAngle, kStartAngle + 2 * kPi * progress_, true);
    context.strokePath();
}

}  // namespace shell
