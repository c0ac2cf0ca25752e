// The busy and message overlay of every screen: a rounded dark box over a host
// view holding an indicator, a one-line label and a details label.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/OperationQueue.h>
#include <foundation/RunLoop.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace shell {

enum HUDMode : int32_t {
    HUDModeSpinner = 0,     // a large spinner, turning
    HUDModeRound = 1,       // RoundProgressView, pie form
    HUDModeBar = 2,         // BarProgressView
    HUDModeAnnular = 3,     // RoundProgressView, ring form
    HUDModeCustomView = 4,  // the caller's customView
    HUDModeText = 5,        // only the labels
};

enum HUDAnimation : int32_t {
    HUDAnimationFade = 0,    // alpha only
    HUDAnimationShrink = 1,  // shows from 1.5 times its size, hides to 0.5 times
    HUDAnimationGrow = 2,    // shows from 0.5 times its size, hides to 1.5 times
};

class ProgressHUD;

class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    // Once the HUD is completely hidden.
    virtual void hudWasHidden(ProgressHUD&) {}
};

// Made over a host view (withView) and added to it by the caller. Shows and
// hides with a fade, waits graceTime before a task's HUD appears, stays at
// least minShowTime once shown, and can remove itself when hidden. Lives on
// the main thread; the observed properties (mode, customView, labels, progress,
// activityIndicatorColor) may be set from a task's thread, and the change is
// then applied on the main thread, later. Timers and delayed hides hold the
// HUD weakly.
class ProgressHUD : public ui::View {
public:
    explicit ProgressHUD(const ui::Rect& frame);
    ~ProgressHUD() override;

    // A HUD as big as the view's bounds (a window is a view too); not yet added.
    static std::shared_ptr<ProgressHUD> withView(const ui::View& view);

    // ---- showing and hiding --------------------------------------------------------
    void show(bool animated);
    void hide(bool animated);
    // hide(animated) after `delay` seconds, unless the HUD is hidden first.
    void hide(bool animated, double delay);
    // Runs `task` on the task queue and hides the HUD once it has returned.
    void showWhileExecuting(std::function<void()> task, bool animated);
    // Runs `block` on `queue` (the shared task queue when null), then on the main
    // thread hides the HUD; `completion` is called once after it is hidden.
    void showAnimated(bool animated, std::function<void()> block, foundation::OperationQueue* queue = nullptr,
                      std::function<void()> completion = {});

    // ---- class operations ----------------------------------------------------------
    // A new HUD over the view, removed from it when hidden, added and shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(ui::View& view, bool animated);
    // A short message over the view: text only, shown at once and gone (and removed) after `seconds`.
    static std::shared_ptr<ProgressHUD> showText(ui::View& view, const std::string& text, double seconds = 1.0);
    // The topmost HUD among the view's direct subviews, or null.
    static std::shared_ptr<ProgressHUD> HUDForView(const ui::View& view);
    // Every HUD among the view's direct subviews, in subview order.
    static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(const ui::View& view);
    // Hides (and removes) the topmost HUD; false when there is none.
    static bool hideHUDForView(ui::View& view, bool animated);
    // The same for every HUD; the number there were.
    static int hideAllHUDsForView(ui::View& view, bool animated);
    // The queue the task runners use when given none.
    static foundation::OperationQueue& sharedTaskQueue();

    // ---- appearance ----------------------------------------------------------------
    HUDMode mode() const { return mode_; }
    void setMode(HUDMode mode);
    HUDAnimation animationType() const { return animationType_; }
    void setAnimationType(HUDAnimation type) { animationType_ = type; }
    const std::shared_ptr<ui::View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<ui::View> view);
    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string text);
    const ui::Font& labelFont() const { return labelFont_; }
    void setLabelFont(const ui::Font& font);
    const ui::Color& labelColor() const { return labelColor_; }
    void setLabelColor(const ui::Color& color);
    const std::string& detailsLabelText() const { return detailsLabelText_; }
    void setDetailsLabelText(std::string text);
    const ui::Font& detailsLabelFont() const { return detailsLabelFont_; }
    void setDetailsLabelFont(const ui::Font& font);
    const ui::Color& detailsLabelColor() const { return detailsLabelColor_; }
    void setDetailsLabelColor(const ui::Color& color);
    float progress() const { return progress_; }
    void setProgress(float progress);
    const ui::Color& activityIndicatorColor() const { return activityIndicatorColor_; }
    void setActivityIndicatorColor(const ui::Color& color);

    // Box colour; none draws black at `opacity`.
    const std::optional<ui::Color>& color() const { return color_; }
    void setColor(std::optional<ui::Color> color) { color_ = color; }
    float opacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }
    float xOffset() const { return xOffset_; }
    void setXOffset(float offset) { xOffset_ = offset; }
    float yOffset() const { return yOffset_; }
    void setYOffset(float offset) { yOffset_ = offset; }
    float margin() const { return margin_; }
    void setMargin(float margin) { margin_ = margin; }
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius) { cornerRadius_ = radius; }
    bool isSquare() const { return square_; }
    void setSquare(bool square) { square_ = square; }
    bool dimBackground() const { return dimBackground_; }
    void setDimBackground(bool dim) { dimBackground_ = dim; }
    ui::Size minSize() const { return minSize_; }
    void setMinSize(ui::Size size) { minSize_ = size; }
    // The box size of the last layout.
    ui::Size size() const { return size_; }

    // ---- timing and life -----------------------------------------------------------
    float graceTime() const { return graceTime_; }
    void setGraceTime(float seconds) { graceTime_ = seconds; }
    float minShowTime() const { return minShowTime_; }
    void setMinShowTime(float seconds) { minShowTime_ = seconds; }
    bool taskInProgress() const { return taskInProgress_; }
    void setTaskInProgress(bool running) { taskInProgress_ = running; }
    bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeFromSuperViewOnHide_ = remove; }
    bool useAnimation() const { return useAnimation_; }
    // When the HUD became visible (clock seconds); none while not shown.
    std::optional<double> showStarted() const { return showStarted_; }
    std::function<void()> completionBlock() const { return completionBlock_; }
    void setCompletionBlock(std::function<void()> block) { completionBlock_ = std::move(block); }
    void setDelegate(const std::shared_ptr<ProgressHUDDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<ProgressHUDDelegate> delegate() const { return delegate_.lock(); }
    ui::AffineTransform rotationTransform() const { return rotationTransform_; }

    // The parts, for tests and callers that style them.
    ui::Label& label() { return *label_; }
    ui::Label& detailsLabel() { return *detailsLabel_; }
    const std::shared_ptr<ui::View>& indicator() const { return indicator_; }
    bool hasPendingGraceTimer() const { return graceTimer_.isValid(); }
    bool hasPendingMinShowTimer() const { return minShowTimer_.isValid(); }

    void layoutSubviews() override;
    void draw(ui::Context& context, const ui::Rect& rect) override;
    // The box, unless the background is dimmed.
    std::optional<ui::Rect> drawingExtent() const override;

private:
    // The rounded box the HUD draws, in its bounds.
    ui::Rect boxRect() const;
    std::weak_ptr<ProgressHUD> weakSelf();
    // Applies a change on the main thread: now when called there, else queued.
    void onMainThread(std::function<void(ProgressHUD&)> change);
    void updateIndicators();
    void replaceIndicator(std::shared_ptr<ui::View> indicator);
    void contentChanged();
    void showStep(bool animated);
    void hideStep(bool animated);
    void finishHiding();
    void cleanUpAfterTask();
    void statusBarOrientationDidChange();

    // Observed properties.
    HUDMode mode_ = HUDModeSpinner;
    std::shared_ptr<ui::View> customView_;
    std::string labelText_;
    ui::Font labelFont_;
    ui::Color labelColor_ = ui::Color::whiteColor();
    std::string detailsLabelText_;
    ui::Font detailsLabelFont_ = ui::Font::boldSystemFont(12);
    ui::Color detailsLabelColor_ = ui::Color::whiteColor();
    float progress_ = 0;
    ui::Color activityIndicatorColor_ = ui::Color::whiteColor();

    // Plain properties.
    HUDAnimation animationType_ = HUDAnimationFade;
    std::optional<ui::Color> color_;
    float opacity_ = 0.8f;
    float xOffset_ = 0;
    float yOffset_ = 0;
    float margin_ = 20;
    float cornerRadius_ = 10;
    bool square_ = false;
    bool dimBackground_ = false;
    ui::Size minSize_;
    ui::Size size_;
    float graceTime_ = 0;
    float minShowTime_ = 0;
    bool taskInProgress_ = false;
    bool removeFromSuperViewOnHide_ = false;
    bool useAnimation_ = false;
    std::optional<double> showStarted_;
    std::function<void()> completionBlock_;
    std::weak_ptr<ProgressHUDDelegate> delegate_;
    ui::AffineTransform rotationTransform_;

    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Label> detailsLabel_;
    std::shared_ptr<ui::View> indicator_;
    foundation::Timer graceTimer_;
    foundation::Timer minShowTimer_;
    foundation::ObserverToken orientationObserver_;
};

}  // namespace shell
