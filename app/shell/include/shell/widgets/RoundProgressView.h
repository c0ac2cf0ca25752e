// The round determinate indicator of the progress HUD: a pie, or a ring when annular.
#pragma once

#include "shell/widgets/ProgressIndicator.h"
#include "ui/View.h"

namespace shell {

// 37 x 37 points, transparent. Every setter redraws. Main thread only.
class RoundProgressView : public ui::View, public ProgressIndicator {
public:
    RoundProgressView();

    bool isAnnular() const { return annular_; }
    void setAnnular(bool annular) { annular_ = annular; setNeedsDisplay(); }
    float progress() const override { return progress_; }
    void setProgress(float progress) override { progress_ = progress; setNeedsDisplay(); }
    const ui::Color& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const ui::Color& c) { progressTint_ = c; setNeedsDisplay(); }
    const ui::Color& backgroundTintColor() const { return backgroundTint_; }
    void setBackgroundTintColor(const ui::Color& c) { backgroundTint_ = c; setNeedsDisplay(); }

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    void drawPie(ui::Context& context) const;
    void drawRing(ui::Context& context) const;

    bool annular_ = false;
    float progress_ = 0;
    ui::Color progressTint_ = ui::Color::withWhite(1, 1);
    ui::Color backgroundTint_ = ui::Color::withWhite(1, 0.1);
};

}  // namespace shell
