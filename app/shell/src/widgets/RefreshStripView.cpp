/*
 * Builds the shared look of a pull strip from caller-given frames: two text labels, an arrow image
 * and a spinner. It then switches them among three states. Subclasses decide from scroll events
 * when to call setState; this file only maps each state to its text, arrow turn and spinner.
 */
#include "shell/widgets/RefreshStripView.h"

#include <numbers>

namespace shell {
namespace {

constexpr double kArrowFlipDuration = 0.18;

// Both text labels share colour, shadow and a clear background, and stretch with the strip's
// width.
std::shared_ptr<ui::Label> makeStripLabel(const ui::Rect& frame, const ui::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    label->setFont(font);
    label->setTextColor(ui::Color::withRGB255(87, 108, 137));
    label->setShadowColor(ui::Color::withWhite(0.9, 1));
    label->setShadowOffset({0, 1});
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Left);
    return label;
}

}  // namespace

RefreshStripView::RefreshStripView(const ui::Rect& frame, RefreshStatusTexts texts, const RefreshStripFrames& frames,
                                   const std::string& arrowImageName)
    : ui::View(frame), texts_(std::move(texts)) {
    setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);

    lastUpdatedLabel_ = makeStripLabel(frames.lastUpdatedLabel, ui::Font::systemFont(12));
    addSubview(lastUpdatedLabel_);
    statusLabel_ = makeStripLabel(frames.statusLabel, ui::Font::boldSystemFont(13));
    addSubview(statusLabel_);

    arrow_ = std::make_shared<ui::ImageView>(frames.arrow);
    arrow_->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrow_->setImage(ui::Image::named(arrowImageName));
    addSubview(arrow_);

    activity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    activity_->setFrame(frames.spinner);
    addSubview(activity_);
}

void RefreshStripView::setState(RefreshState state) {
    switch (state) {
        case RefreshPulling:
            statusLabel_->setText(texts_.pulling);
            ui::View::animate(kArrowFlipDuration,
                              [this] { arrow_->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi)); });
            break;
        case RefreshNormal:
            // The flip back is animated only when leaving the pulling state.
            if (state_ == RefreshPulling)
                ui::View::animate(kArrowFlipDuration, [this] { arrow_->setTransform(ui::AffineTransform::identity()); });
            statusLabel_->setText(texts_.normal);
            activity_->stopAnimating();
            // Outside any animation, the arrow is shown upright again, for example after loading
            // hid it.
            ui::View::performWithoutAnimation([this] {
                arrow_->setHidden(false);
                arrow_->setTransform(ui::AffineTransform::identity());
            });
            updateLastUpdatedLabel();
            break;
        case RefreshLoading:
            statusLabel_->setText(texts_.loading);
            activity_->startAnimating();
            ui::View::performWithoutAnimation([this] { arrow_->setHidden(true); });
            break;
    }
    // Stored last, so the normal case above can still compare with the previous state.
    state_ = state;
}

}  // namespace shell
