/*
 * A progress overlay that covers its superview and draws a rounded translucent box, optionally
 * over a dimmed radial background, holding an indicator chosen by the mode, a label and a
 * multi-line details label. Property setters run through onMainThread, then rebuild the indicator
 * or mark the view for layout, where layoutSubviews measures the pieces and fixes the box size.
 * show and hide pass through a grace-time timer and a minimum-show-time timer into showStep and
 * hideStep; finishHiding then removes the HUD, runs the completion block once and tells the
 * delegate. showAnimated runs a task on an operation queue and hides the HUD on the main thread
 * when the task returns. Static helpers create HUDs and find or hide them among a view's subviews.
 */
#include "shell/widgets/ProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shell/widgets/BarProgressView.h"
#include "shell/widgets/RoundProgressView.h"
#include "ui/ActivityIndicator.h"
#include "ui/Application.h"
#include "ui/Context.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"

namespace shell {
namespace {

constexpr double kPadding = 4;             // between indicator, label and details
// Length in seconds of both the show and the hide animations.
constexpr double kFadeDuration = 0.3;
constexpr double kPi = std::numbers::pi;

// Seconds on the current run loop's clock; showStarted_ and the minimum show time are measured
// against it.
double clockNow() { return foundation::RunLoop::current().clock().now(); }

// Bold 30 on a pad idiom, bold 16 otherwise.
ui::Font defaultLabelFont() {
    const bool pad = ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad;
    return ui::Font::boldSystemFont(pad ? 30 : 16);
}

// Shared setup for both labels: centred text, transparent background, no font shrinking to fit.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                     const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setAdjustsFontSizeToFitWidth(false);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setOpaque(false);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(color);
    label->setFont(font);
    label->setText(text);
    return label;
}

}  // namespace

// Starts at alpha 0, so nothing is visible until show. Both labels begin with the HUD's bounds and
// get their real frames in layoutSubviews; updateIndicators builds the indicator for the initial
// mode.
ProgressHUD::ProgressHUD(const ui::Rect& frame) : ui::View(frame), labelFont_(defaultLabelFont()) {
    setContentMode(ui::ContentMode::Center);
    setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                        ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
    setAlpha(0);

    label_ = makeLabel(bounds(), labelFont_, labelColor_, labelText_);
    detailsLabel_ = makeLabel(bounds(), detailsLabelFont_, detailsLabelColor_, detailsLabelText_);
    detailsLabel_->setNumberOfLines(0);
    addSubview(label_);
    addSubview(detailsLabel_);
    updateIndicators();

    // The token is a member: no delivery reaches a destroyed HUD.
    orientationObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [this](const foundation::Notification&) { statusBarOrientationDidChange(); });
}

ProgressHUD::~ProgressHUD() {
    if (foundation::RunLoop::hasMain()) foundation::RunLoop::main().cancelDelayedTasks(this);
}

// Only the view's bounds are used; the HUD is not added to the view.
std::shared_ptr<ProgressHUD> ProgressHUD::withView(const ui::View& view) {
    return std::make_shared<ProgressHUD>(view.bounds());
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(ui::View& view, bool animated) {
    auto hud = withView(view);
    hud->setRemoveFromSuperViewOnHide(true);
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

// Text mode with no indicator, shown with animation and hidden after the given seconds through the
// delayed hide, which also removes it.
std::shared_ptr<ProgressHUD> ProgressHUD::showText(ui::View& view, const std::string& text, double seconds) {
    auto hud = withView(view);
    view.addSubview(hud);
    hud->setMode(HUDModeText);
    hud->setLabelText(text);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    hud->hide(true, seconds);
    return hud;
}

// Scans from the end of the subview list, so the HUD added last is the one returned.
std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const ui::View& view) {
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it)) return hud;
    return nullptr;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(const ui::View& view) {
    std::vector<std::shared_ptr<ProgressHUD>> huds;
    for (const auto& subview : view.subviews())
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(subview)) huds.push_back(hud);
    return huds;
}

// Returns false when the view holds no HUD.
bool ProgressHUD::hideHUDForView(ui::View& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

// Returns how many HUDs were told to hide.
int ProgressHUD::hideAllHUDsForView(ui::View& view, bool animated) {
    const auto huds = allHUDsForView(view);
    for (const auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return int(huds.size());
}

// When no shared_ptr owns the HUD the lock yields null, so the returned pointer is already expired
// and timers scheduled with it do nothing.
std::weak_ptr<ProgressHUD> ProgressHUD::weakSelf() {
    return std::static_pointer_cast<ProgressHUD>(weak_from_this().lock());
}

// Runs the change at once when no main loop exists or the caller is on the main thread. Otherwise
// the change is posted, so it lands later and is dropped if the HUD is gone by then.
void ProgressHUD::onMainThread(std::function<void(ProgressHUD&)> change) {
    if (!foundation::RunLoop::hasMain() || foundation::RunLoop::isMainThread()) {
        change(*this);
        return;
    }
    // Only the main thread locks the reference, so the HUD is never released elsewhere.
    std::weak_ptr<ui::View> weak = weak_from_this();
    foundation::RunLoop::main().post([weak, change = std::move(change)] {
        if (auto self = weak.lock()) change(static_cast<ProgressHUD&>(*self));
    });
}

// ---- observed properties -------------------------------------------------------------

void ProgressHUD::setMode(HUDMode mode) {
    // A mode, custom view or indicator colour change rebuilds the indicator before relayout,
    // because the indicator's size feeds the box size.
    onMainThread([mode](ProgressHUD& hud) {
        hud.mode_ = mode;
        hud.updateIndicators();
        hud.contentChanged();
    });
}

void ProgressHUD::setCustomView(std::shared_ptr<ui::View> view) {
    onMainThread([view](ProgressHUD& hud) {
        hud.customView_ = view;
        hud.updateIndicators();
        hud.contentChanged();
    });
}

void ProgressHUD::setActivityIndicatorColor(const ui::Color& color) {
    onMainThread([color](ProgressHUD& hud) {
        hud.activityIndicatorColor_ = color;
        hud.updateIndicators();
        hud.contentChanged();
    });
}

void ProgressHUD::setLabelText(std::string text) {
    // Label setters keep the stored value and the label view in step and request a relayout,
    // because text and font change the measured size.
    onMainThread([text](ProgressHUD& hud) {
        hud.labelText_ = text;
        hud.label_->setText(text);
        hud.contentChanged();
    });
}

void ProgressHUD::setLabelFont(const ui::Font& font) {
    onMainThread([font](ProgressHUD& hud) {
        hud.labelFont_ = font;
        hud.label_->setFont(font);
        hud.contentChanged();
    });
}

void ProgressHUD::setLabelColor(const ui::Color& color) {
    onMainThread([color](ProgressHUD& hud) {
        hud.labelColor_ = color;
        hud.label_->setTextColor(color);
        hud.contentChanged();
    });
}

void ProgressHUD::setDetailsLabelText(std::string text) {
    onMainThread([text](ProgressHUD& hud) {
        hud.detailsLabelText_ = text;
        hud.detailsLabel_->setText(text);
        hud.contentChanged();
    });
}

void ProgressHUD::setDetailsLabelFont(const ui::Font& font) {
    onMainThread([font](ProgressHUD& hud) {
        hud.detailsLabelFont_ = font;
        hud.detailsLabel_->setFont(font);
        hud.contentChanged();
    });
}

void ProgressHUD::setDetailsLabelColor(const ui::Color& color) {
    onMainThread([color](ProgressHUD& hud) {
        hud.detailsLabelColor_ = color;
        hud.detailsLabel_->setTextColor(color);
        hud.contentChanged();
    });
}

// Only an indicator that shows progress hears of it; nothing is laid out again.
void ProgressHUD::setProgress(float progress) {
    onMainThread([progress](ProgressHUD& hud) {
        hud.progress_ = progress;
        // Only an indicator deriving from ProgressIndicator receives the value; a spinner, custom
        // view or text mode just stores it.
        if (auto* shown = dynamic_cast<ProgressIndicator*>(hud.indicator_.get())) shown->setProgress(progress);
    });
}

void ProgressHUD::contentChanged() {
    // Layout recomputes size_ and the piece frames; display repaints the box with the new size.
    setNeedsLayout();
    setNeedsDisplay();
}

// The old indicator leaves the view before the new one is added; passing null leaves no indicator.
void ProgressHUD::replaceIndicator(std::shared_ptr<ui::View> indicator) {
    if (indicator_) indicator_->removeFromSuperview();
    indicator_ = std::move(indicator);
    if (indicator_) addSubview(indicator_);
}

void ProgressHUD::updateIndicators() {
    switch (mode_) {
        case HUDModeSpinner: {
            // An existing spinner is kept and only its colour is set again on each call.
            if (!dynamic_cast<ui::ActivityIndicator*>(indicator_.get())) {
                auto spinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
                spinner->startAnimating();
                replaceIndicator(spinner);
            }
            static_cast<ui::ActivityIndicator&>(*indicator_).setColor(activityIndicatorColor_);
            break;
        }
        case HUDModeRound:
        case HUDModeAnnular:
            if (!dynamic_cast<RoundProgressView*>(indicator_.get())) replaceIndicator(std::make_shared<RoundProgressView>());
            // The pie form does not clear the flag: a ring stays a ring.
            if (mode_ == HUDModeAnnular) static_cast<RoundProgressView&>(*indicator_).setAnnular(true);
            break;
        case HUDModeBar:
            // Bar mode builds a new BarProgressView on every call.
            replaceIndicator(std::make_shared<BarProgressView>());
            break;
        case HUDModeCustomView:
            // Compared by pointer; a null custom view leaves no indicator.
            if (customView_ != indicator_) replaceIndicator(customView_);
            break;
        case HUDModeText:
            replaceIndicator(nullptr);
            break;
    }
}

// ---- layout and drawing --------------------------------------------------------------

void ProgressHUD::layoutSubviews() {
    // The HUD always fills its superview. Pieces are capped at the width less four margins: bounds
    // 320 wide with margin 20 give maxWidth 240.
    if (superview()) setFrame(superview()->bounds());
    const ui::Rect b = bounds();
    const double m = margin_;
    const double maxWidth = b.width - 4 * m;
    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();

    ui::Size indicatorSize = indicator_ ? indicator_->bounds().size() : ui::Size{};
    indicatorSize.width = std::min(indicatorSize.width, maxWidth);
    ui::Size labelSize;
    if (!label_->text().empty()) {
        labelSize = measurer.measure(label_->text(), label_->font());
        labelSize.width = std::min(labelSize.width, maxWidth);
    }
    // Padding goes only between two pieces that both have height.
    const bool gapUnderIndicator = labelSize.height > 0 && indicatorSize.height > 0;
    double totalWidth = std::max(indicatorSize.width, labelSize.width);
    double totalHeight = indicatorSize.height + labelSize.height + (gapUnderIndicator ? kPadding : 0);

    ui::Size detailsSize;
    if (!detailsLabel_->text().empty()) {
        // Details may use only the height left over. Bounds 480 high, indicator and label 60,
        // margin 20: 480 - 60 - 4 - 80 = 336. A negative remainder clamps the details to 0.
        const double remainingHeight = b.height - totalHeight - kPadding - 4 * m;
        detailsSize = measurer.measure(detailsLabel_->text(), detailsLabel_->font(),
                                       {maxWidth, 0, ui::LineBreakMode::WordWrap});
        detailsSize.width = std::min(detailsSize.width, maxWidth);
        detailsSize.height = std::clamp(detailsSize.height, 0.0, std::max(0.0, remainingHeight));
    }
    const bool gapAboveDetails = detailsSize.height > 0 && (indicatorSize.height > 0 || labelSize.height > 0);
    totalWidth = std::max(totalWidth, detailsSize.width);
    totalHeight += detailsSize.height + (gapAboveDetails ? kPadding : 0);
    // One margin on each side gives the box size.
    totalWidth += 2 * m;
    totalHeight += 2 * m;

    const auto centredX = [&](double width) { return std::round((b.width - width) / 2) + xOffset_; };
    // Content starts one margin inside the box's top; each piece is centred horizontally and
    // shifted by the same offsets as the box.
    double y = std::round((b.height - totalHeight) / 2) + m + yOffset_;
    if (indicator_) indicator_->setFrame({centredX(indicatorSize.width), y, indicatorSize.width, indicatorSize.height});
    y += indicatorSize.height + (gapUnderIndicator ? kPadding : 0);
    label_->setFrame({centredX(labelSize.width), y, labelSize.width, labelSize.height});
    y += labelSize.height + (gapAboveDetails ? kPadding : 0);
    detailsLabel_->setFrame({centredX(detailsSize.width), y, detailsSize.width, detailsSize.height});

    // A square HUD grows its shorter side to the longer one only when that fits within the bounds
    // less two margins on that axis.
    if (square_) {
        const double side = std::max(totalWidth, totalHeight);
        if (side <= b.width - 2 * m) totalWidth = side;
        if (side <= b.height - 2 * m) totalHeight = side;
    }
    // minSize_ is a floor; boxRect and draw use size_.
    size_ = {std::max(totalWidth, minSize_.width), std::max(totalHeight, minSize_.height)};
}

// Centred in the bounds and shifted by xOffset_ and yOffset_, matching the content placement in
// layoutSubviews.
ui::Rect ProgressHUD::boxRect() const {
    const ui::Rect b = bounds();
    return {std::round((b.width - size_.width) / 2) + xOffset_, std::round((b.height - size_.height) / 2) + yOffset_,
            size_.width, size_.height};
}

// Dimming paints the whole view, so no box-only extent is given then.
std::optional<ui::Rect> ProgressHUD::drawingExtent() const {
    if (dimBackground_) return std::nullopt;
    return boxRect();
}

void ProgressHUD::draw(ui::Context& context, const ui::Rect&) {
    const ui::Rect b = bounds();
    const double w = b.width, h = b.height;
    if (dimBackground_) {
        context.save();
        context.clipToRect({0, 0, w, h});
        // Transparent at the centre, 75% black at radius min(w, h).
        context.drawRadialGradient({{0, ui::Color::withWhite(0, 0)}, {1, ui::Color::withWhite(0, 0.75)}},
                                   {w / 2, h / 2}, 0, std::min(w, h));
        context.restore();
    }
    // An explicit color_ wins; otherwise black at opacity_.
    context.setFillColor(color_.value_or(ui::Color::withWhite(0, opacity_)));
    const ui::Rect box = boxRect();
    const double r = cornerRadius_;
    // A rounded rectangle: from the top edge, four quarter arcs of radius r, one at each corner,
    // then closed.
    context.beginPath();
    context.moveTo({box.minX() + r, box.minY()});
    context.addArc({box.maxX() - r, box.minY() + r}, r, 3 * kPi / 2, 0, true);
    context.addArc({box.maxX() - r, box.maxY() - r}, r, 0, kPi / 2, true);
    context.addArc({box.minX() + r, box.maxY() - r}, r, kPi / 2, kPi, true);
    context.addArc({box.minX() + r, box.minY() + r}, r, kPi, 3 * kPi / 2, true);
    context.closePath();
    context.fillPath();
}

// This platform's window turns its own bounds with the interface, so the HUD
// never rotates itself: it follows its host's bounds.
void ProgressHUD::statusBarOrientationDidChange() {
    // Without a superview there are no bounds to follow.
    if (!superview()) return;
    setFrame(superview()->bounds());
    setNeedsDisplay();
}

// ---- showing and hiding --------------------------------------------------------------

void ProgressHUD::show(bool animated) {
    // useAnimation_ is stored so deferred steps use the latest request.
    useAnimation_ = animated;
    // With a grace time the HUD appears only if taskInProgress_ is still set when the timer fires;
    // showAnimated sets it and cleanUpAfterTask clears it.
    if (graceTime_ > 0) {
        auto weak = weakSelf();
        graceTimer_ = foundation::RunLoop::current().addTimer(graceTime_, [weak] {
            auto self = weak.lock();
            // A task that ended within the grace time never shows its HUD.
            if (!self || !self->taskInProgress_) return;
            self->setNeedsDisplay();
            self->showStep(self->useAnimation_);
        });
        return;
    }
    setNeedsDisplay();
    showStep(useAnimation_);
}

void ProgressHUD::hide(bool animated) {
    useAnimation_ = animated;
    // A HUD hidden too soon waits out the rest: minShowTime_ 1.0 and 0.3 seconds shown schedules
    // hideStep after 0.7 seconds. A HUD never shown skips the wait.
    if (minShowTime_ > 0 && showStarted_) {
        const double shown = clockNow() - *showStarted_;
        if (shown < minShowTime_) {
            auto weak = weakSelf();
            minShowTimer_ = foundation::RunLoop::current().addTimer(minShowTime_ - shown, [weak] {
                if (auto self = weak.lock()) self->hideStep(self->useAnimation_);
            });
            return;
        }
    }
    hideStep(useAnimation_);
}

// Posted with this as its tag, so finishHiding and the destructor can cancel it with
// cancelDelayedTasks.
void ProgressHUD::hide(bool animated, double delay) {
    auto weak = weakSelf();
    foundation::RunLoop::current().postDelayed(
        delay, [weak, animated] {
            if (auto self = weak.lock()) self->hide(animated);
        },
        this);
}

void ProgressHUD::showStep(bool animated) {
    setUserInteractionEnabled(true);
    // Shrink starts at 1.5 times and grow at 0.5 times rotationTransform_; the animation brings
    // both back to it.
    if (animated && animationType_ == HUDAnimationShrink) setTransform(rotationTransform_.scaled(1.5, 1.5));
    if (animated && animationType_ == HUDAnimationGrow) setTransform(rotationTransform_.scaled(0.5, 0.5));
    // Marks the start for the minimum show time; hideStep animates only while this is set.
    showStarted_ = clockNow();
    if (!animated) {
        setAlpha(1);
        return;
    }
    ui::View::animate(kFadeDuration, [this] {
        setAlpha(1);
        if (animationType_ == HUDAnimationShrink || animationType_ == HUDAnimationGrow) setTransform(rotationTransform_);
    });
}

void ProgressHUD::hideStep(bool animated) {
    // A fading HUD takes no more touches: one begun on it would pass its start on to the view
    // under it and lose its end when the HUD leaves before the finger lifts.
    setUserInteractionEnabled(false);
    // A HUD never shown hides at once without animation. The fade stops at 0.02 and finishHiding
    // sets 0 after it; the reset below makes a second hide skip the fade.
    if (animated && showStarted_) {
        auto weak = weakSelf();
        ui::View::animate(
            kFadeDuration,
            [this] {
                setAlpha(0.02);
                if (animationType_ == HUDAnimationShrink) setTransform(rotationTransform_.scaled(0.5, 0.5));
                if (animationType_ == HUDAnimationGrow) setTransform(rotationTransform_.scaled(1.5, 1.5));
            },
            [weak](bool) {
                if (auto self = weak.lock()) self->finishHiding();
            });
    } else {
        setAlpha(0);
        finishHiding();
    }
    showStarted_.reset();
}

void ProgressHUD::finishHiding() {
    const auto keepAlive = weak_from_this().lock();  // removal may drop the last owner
    // Drops pending delayed hides, so a later one cannot hide again or rerun the completion.
    foundation::RunLoop::current().cancelDelayedTasks(this);
    setAlpha(0);
    if (removeFromSuperViewOnHide_) removeFromSuperview();
    if (completionBlock_) {
        // Cleared before the call, so the block runs once and may set a new completion without
        // losing it.
        auto block = std::move(completionBlock_);
        completionBlock_ = nullptr;
        block();
    }
    // The delegate is held weakly and skipped once it is gone.
    if (auto d = delegate_.lock()) d->hudWasHidden(*this);
}

// ---- tasks ---------------------------------------------------------------------------

foundation::OperationQueue& ProgressHUD::sharedTaskQueue() {
    // A function-local static: one queue shared by every HUD, created on first use.
    static foundation::OperationQueue queue(4);
    return queue;
}

// Keeps whatever completion block is already set.
void ProgressHUD::showWhileExecuting(std::function<void()> task, bool animated) {
    showAnimated(animated, std::move(task), nullptr, completionBlock_);
}

void ProgressHUD::showAnimated(bool animated, std::function<void()> block, foundation::OperationQueue* queue,
                               std::function<void()> completion) {
    // Set before show so a grace timer sees the task as running.
    taskInProgress_ = true;
    completionBlock_ = std::move(completion);
    // The worker only carries the weak reference; the main thread locks it.
    std::weak_ptr<ui::View> weak = weak_from_this();
    (queue ? *queue : sharedTaskQueue()).addOperation([weak, block = std::move(block)] {
        // The block runs on a worker thread; HUD setters it calls hop to the main thread through
        // onMainThread.
        block();
        foundation::runOnMainThread([weak] {
            if (auto self = weak.lock()) static_cast<ProgressHUD&>(*self).cleanUpAfterTask();
        });
    });
    show(animated);
}

void ProgressHUD::cleanUpAfterTask() {
    // Clearing the flag stops a pending grace timer from showing the HUD; hide still honours the
    // minimum show time.
    taskInProgress_ = false;
    hide(useAnimation_);
}

}  // namespace shell
