// The bar indicator of the progress HUD: a rounded outline filled from the left.
#pragma once

#include "shell/widgets/ProgressIndicator.h"
#include "ui/View.h"

namespace shell {

// 120 x 20 points, transparent. Every setter redraws. Main thread only.
class BarProgressView : public ui::View, public ProgressIndicator {
public:
    BarProgressView();

    float progress() const override { return progress_; }
    void setProgress(float progress) override { progress_ = progress; setNeedsDisplay(); }
    // The outline.
    const ui::Color& lineColor() const { return lineColor_; }
    void setLineColor(const ui::Color& c) { lineColor_ = c; setNeedsDisplay(); }
    // Inside the outline, where the fill has not reached.
    const ui::Color& progressRemainingColor() const { return remainingColor_; }
    void setProgressRemainingColor(const ui::Color& c) { remainingColor_ = c; setNeedsDisplay(); }
    // The filled part.
    const ui::Color& progressColor() const { return progressColor_; }
    void setProgressColor(const ui::Color& c) { progressColor_ = c; setNeedsDisplay(); }

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    void addOutline(ui::Context& context, float width, float height) const;
    void addFill(ui::Context& context, float width, float height) const;

    float progress_ = 0;
    ui::Color lineColor_ = ui::Color::whiteColor();
    ui::Color remainingColor_ = ui::Color::clearColor();
    ui::Color progressColor_ = ui::Color::whiteColor();
};

}  // namespace shell
