/*
 * A container that holds one top screen over optional left and right under screens, and slides the
 * top view sideways to uncover them, either on call or under a pan. Each move goes through
 * slideTopView. It first announces which side will appear or disappear, then animates the top
 * view's centre. A completion then sets the pan gesture, lays a snapshot cover on the top view and
 * posts a notification. Under views enter the view tree only when their side is about to show, and
 * leave once the top view is back at its reset centre, with appearance calls sent as for pushed
 * and popped screens. viewDidLoad must run before any slide or pan, because it creates the
 * gestures and the cover those paths use.
 */
#include "shell/SlidingViewController.h"

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <string>

#include "ui/Screen.h"
#include "shell/OrientationRules.h"

namespace shell {
namespace {

namespace log = foundation::log;

constexpr double kAnchorDuration = 0.25;
constexpr double kResetDuration = 0.3;
constexpr double kOffScreenDuration = 0.45;
constexpr double kSnapshotFadeDuration = 0.2;
// Seconds before the left under view is inserted a second time.
constexpr double kDelayedLeftInsert = 0.1;
// Releasing the finger left of this x with the left menu showing closes it.
constexpr double kAnchorReleaseX = 100;
// Releasing right of this x with the right side showing re-announces the top screen.
constexpr double kReappearReleaseX = 170;
// A pan never brings the top view's centre below this x.
constexpr double kMinimumPanCenter = 160;

// How far right a pan may take the top view's centre on the phone widths the
// screens are laid out for; other widths have no cap.
std::optional<double> panCenterCap(double screenWidth) {
    // Only these exact widths get a cap; at width 375, for example, a pan centre past 452 is
    // pulled back to 452.
    if (screenWidth == 320) return 424;
    if (screenWidth == 375) return 452;
    if (screenWidth == 414) return 471;
    return std::nullopt;
}

// An under screen taken out hears that it disappears, as a popped screen does (it heard that it
// appeared when it was uncovered).
void removeViewOf(const std::shared_ptr<ui::ViewController>& controller) {
    // Nothing is done for a missing controller, an unloaded view, or a view already out of the
    // hierarchy.
    if (!controller || !controller->isViewLoaded() || !controller->view().superview()) return;
    // Appearance calls go out only when the view is in a window; a view outside any window is
    // removed without them.
    const bool shown = controller->view().window() != nullptr;
    if (shown) controller->beginAppearanceTransition(false, false);
    controller->view().removeFromSuperview();
    if (shown) controller->endAppearanceTransition();
}

void detachChild(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    removeViewOf(controller);
    // The view leaves first, then the controller is told it has no parent and is unlinked, the
    // reverse of the order the setters add it in.
    controller->willMoveToParentViewController(nullptr);
    controller->removeFromParentViewController();
}

}  // namespace

SlidingViewController::SlidingViewController() = default;
SlidingViewController::~SlidingViewController() = default;

unsigned SlidingViewController::autoResizeToFillScreen() {
    // All six flags let the view stretch with both its size and its margins when the container
    // resizes.
    return ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleRightMargin |
           ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleBottomMargin;
}

// --- children ---

ui::View* SlidingViewController::topView() const {
    return topViewController_ ? &topViewController_->view() : nullptr;
}
ui::View* SlidingViewController::underLeftView() const {
    return underLeftViewController_ ? &underLeftViewController_->view() : nullptr;
}
ui::View* SlidingViewController::underRightView() const {
    return underRightViewController_ ? &underRightViewController_->view() : nullptr;
}

void SlidingViewController::setTopViewController(std::shared_ptr<ui::ViewController> controller) {
    // The new top view takes the old top view's frame, so swapping screens keeps the current slide
    // position; with no old top view it fills the container's bounds.
    const ui::Rect frame = topViewController_ ? topView()->frame() : view().bounds();
    // The cover sits on the old top view, so it is faded off before that view is detached.
    removeTopViewSnapshot();
    detachChild(topViewController_);
    topViewController_ = std::move(controller);
    // Passing null just empties the top slot.
    if (!topViewController_) return;
    addChildViewController(topViewController_);
    topViewController_->didMoveToParentViewController(this);
    ui::View& top = *topView();
    top.setAutoresizingMask(autoResizeToFillScreen());
    top.setFrame(frame);
    top.layer().setShadowOffset({0, 0});
    // The shadow path is the container's bounds; viewWillAppear and
    // didRotateFromInterfaceOrientation set it again.
    top.layer().setShadowPath(view().layer().bounds());
    // The top view is added last, above anything already in the container; under views are later
    // inserted below it.
    view().addSubview(topViewController_->viewPointer());
}

void SlidingViewController::setUnderLeftViewController(std::shared_ptr<ui::ViewController> controller) {
    detachChild(underLeftViewController_);
    underLeftViewController_ = std::move(controller);
    if (!underLeftViewController_) return;
    addChildViewController(underLeftViewController_);
    underLeftViewController_->didMoveToParentViewController(this);
    // Only the under view's frame is set here; the view enters the tree when its side appears, and
    // a bad width layout is just logged.
    if (auto error = updateUnderLeftLayout()) log::error(error->name, ": ", error->reason);
}

void SlidingViewController::setUnderRightViewController(std::shared_ptr<ui::ViewController> controller) {
    detachChild(underRightViewController_);
    underRightViewController_ = std::move(controller);
    if (!underRightViewController_) return;
    addChildViewController(underRightViewController_);
    underRightViewController_->didMoveToParentViewController(this);
    if (auto error = updateUnderRightLayout()) log::error(error->name, ": ", error->reason);
}

// --- life cycle ---

void SlidingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // These defaults overwrite anything set before the view loaded.
    shouldAllowPanningPastAnchor_ = true;
    shouldAllowUserInteractionsWhenAnchored_ = false;
    shouldAddPanGestureRecognizerToTopViewSnapshot_ = false;
    // The recognisers below are never attached to a view; the container owns
    // them, but a weak capture keeps a stray call after its end harmless.
    std::weak_ptr<SlidingViewController> weak = self<SlidingViewController>();
    resetTapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->resetTopView();
    });
    panGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (auto self = weak.lock())
            self->updateTopViewHorizontalCenterWithRecognizer(static_cast<ui::PanGestureRecognizer&>(r));
    });
    // setResetStrategy below turns the tap back on because the default strategy includes tapping;
    // the disabling only holds for strategies without it.
    resetTapGesture_->setEnabled(false);
    setResetStrategy(ResetStrategyTapping | ResetStrategyPanning);
    // The cover takes the top view's bounds if there is one; addTopViewSnapshot and adjustLayout
    // reframe it anyway.
    topViewSnapshot_ = std::make_shared<TouchSlidingView>(topViewController_ ? topView()->bounds() : ui::Rect{});
    topViewSnapshot_->setAutoresizingMask(autoResizeToFillScreen());
    // Touches on the cover reach the container through a weak delegate, so the cover does not keep
    // the container alive.
    topViewSnapshot_->setTouchDelegate(weak);
}

void SlidingViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Before showing, the shadow path is refreshed to the current bounds and the top view is
    // placed again, since the size may have changed meanwhile.
    if (ui::View* top = topView()) {
        top->layer().setShadowOffset({0, 0});
        top->layer().setShadowPath(view().layer().bounds());
    }
    adjustLayout();
}

void SlidingViewController::setResetStrategy(unsigned strategy) {
    resetStrategy_ = strategy;
    // Before viewDidLoad the tap recogniser does not exist, so only the stored value changes, and
    // viewDidLoad then replaces it with tapping plus panning.
    if (resetTapGesture_) resetTapGesture_->setEnabled((strategy & ResetStrategyTapping) != 0);
}

unsigned SlidingViewController::supportedInterfaceOrientations() const {
    log::debug("esc suppoert");
    // The rules test this container's own dynamic type, not the top screen's.
    return supportedInterfaceOrientationsFor(*this);
}

bool SlidingViewController::shouldAutorotate() const {
    log::debug("ecs should");
    return shouldAutorotateFor(*this);
}

bool SlidingViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
    log::debug("ecs oritation");
    return shouldAutorotateToInterfaceOrientationFor(*this, orientation);
}

// --- derived values ---

double SlidingViewController::resettedCenter() { return view().bounds().width / 2; }

double SlidingViewController::anchorRightTopViewCenter() {
    const double width = view().bounds().width;
    // Peek wins over reveal. With width 320 (reset centre 160) and a right peek of 60, the centre
    // is 320 + 160 - 60 = 420, leaving 60 points of the top view on screen.
    if (anchorRightPeekAmount_ != 0) return width + resettedCenter() - anchorRightPeekAmount_;
    // With only a right reveal of 200, the centre is 160 + 200 = 360, uncovering 200 points on the
    // left.
    if (anchorRightRevealAmount_ != 0) return resettedCenter() + anchorRightRevealAmount_;
    // With neither amount set the result is kSlideCenterNotFound, which callers compare against
    // before moving.
    return kSlideCenterNotFound;
}

double SlidingViewController::anchorLeftTopViewCenter() {
    const double width = view().bounds().width;
    // With width 320 and a left peek of 60, the centre is 60 - 160 = -100, so the top view spans
    // -260 to 60 and 60 points of it peek in at the left edge.
    if (anchorLeftPeekAmount_ != 0) return anchorLeftPeekAmount_ - resettedCenter();
    // A left reveal of 200 gives 320 - 200 - 160 = -40, which uncovers the rightmost 200 points.
    if (anchorLeftRevealAmount_ != 0) return width - anchorLeftRevealAmount_ - resettedCenter();
    return kSlideCenterNotFound;
}

// --- width layouts ---

std::optional<InvalidWidthLayout> SlidingViewController::setUnderLeftWidthLayout(SlideViewWidthLayout layout) {
    // The left under view is uncovered by anchoring right, so its layouts depend on the right
    // amounts; a refused layout keeps the previous one and reports why.
    if (layout == SlideViewWidthLayout::SlideFixedRevealWidth && anchorRightRevealAmount_ <= 0)
        return InvalidWidthLayout{.reason = "anchorRightRevealAmount must be set"};
    if (layout == SlideViewWidthLayout::SlideVariableRevealWidth && anchorRightPeekAmount_ <= 0)
        return InvalidWidthLayout{.reason = "anchorRightPeekAmount must be set"};
    underLeftWidthLayout_ = layout;
    return std::nullopt;
}

std::optional<InvalidWidthLayout> SlidingViewController::setUnderRightWidthLayout(SlideViewWidthLayout layout) {
    // This mirrors the left setter: the right under view is uncovered by anchoring left, so the
    // left amounts must be set.
    if (layout == SlideViewWidthLayout::SlideFixedRevealWidth && anchorLeftRevealAmount_ <= 0)
        return InvalidWidthLayout{.reason = "anchorLeftRevealAmount must be set"};
    if (layout == SlideViewWidthLayout::SlideVariableRevealWidth && anchorLeftPeekAmount_ <= 0)
        return InvalidWidthLayout{.reason = "anchorLeftPeekAmount must be set"};
    underRightWidthLayout_ = layout;
    return std::nullopt;
}

std::optional<InvalidWidthLayout> SlidingViewController::updateUnderLeftLayout() {
    ui::View* under = underLeftView();
    if (!under) return std::nullopt;
    ui::Rect frame = view().bounds();
    switch (underLeftWidthLayout_) {
    case SlideViewWidthLayout::FullWidth:
        under->setAutoresizingMask(autoResizeToFillScreen());
        under->setFrame(frame);
        return std::nullopt;
    case SlideViewWidthLayout::SlideVariableRevealWidth:
        if (topViewIsOffScreen_) break;
        // Variable width leaves out the strip where the top view peeks: width 320 with a peek of
        // 60 gives a 260-point menu.
        frame.width -= anchorRightPeekAmount_;
        under->setFrame(frame);
        log::debug("update under left layout SlideVariableRevealWidth");
        return std::nullopt;
    case SlideViewWidthLayout::SlideFixedRevealWidth:
        // Fixed width is exactly the reveal amount, keeping the x of the bounds.
        frame.width = anchorRightRevealAmount_;
        under->setFrame(frame);
        log::debug("update under left layout SlideFixedRevealWidth");
        return std::nullopt;
    }
    return InvalidWidthLayout{.reason = "underLeftWidthLayout must be a valid SlideViewWidthLayout"};
}

std::optional<InvalidWidthLayout> SlidingViewController::updateUnderRightLayout() {
    ui::View* under = underRightView();
    if (!under) return std::nullopt;
    const ui::Rect bounds = view().bounds();
    ui::Rect frame = bounds;
    switch (underRightWidthLayout_) {
    case SlideViewWidthLayout::FullWidth:
        under->setAutoresizingMask(autoResizeToFillScreen());
        under->setFrame(bounds);
        return std::nullopt;
    case SlideViewWidthLayout::SlideFixedRevealWidth:
        // The view is pinned to the right edge: width 320 with a reveal of 200 gives x 120 and
        // width 200.
        frame.x = bounds.width - anchorLeftRevealAmount_;
        frame.width = anchorLeftRevealAmount_;
        under->setFrame(frame);
        return std::nullopt;
    case SlideViewWidthLayout::SlideVariableRevealWidth:
        // While the top view is off screen the right under view keeps the full bounds; otherwise
        // it starts where the peeking top view ends, so a peek of 60 on 320 gives x 60 and width
        // 260.
        if (!topViewIsOffScreen_) {
            frame.x = anchorLeftPeekAmount_;
            frame.width = bounds.width - anchorLeftPeekAmount_;
        }
        under->setFrame(frame);
        return std::nullopt;
    }
    return InvalidWidthLayout{.reason = "underRightWidthLayout must be a valid SlideViewWidthLayout"};
}

// --- moving ---

void SlidingViewController::updateTopViewHorizontalCenter(double centerX) {
    ui::View* top = topView();
    if (!top) return;
    // Only the x of the centre changes; the vertical position is kept.
    top->setCenter({centerX, top->center().y});
}

// Called before the top view moves; it compares the current centre c with the reset centre r to
// choose which notices and insertions happen.
void SlidingViewController::topViewHorizontalCenterWillChange(double newCenter) {
    ui::View* top = topView();
    if (!top) return;
    const double c = top->center().x;
    const double r = resettedCenter();
    // A return to r from the right posts the left side's will-disappear, and a return from the
    // left posts the right side's; when c already equals r, both are posted.
    if (c >= r && newCenter == r) postNotification(kSlidingViewUnderLeftWillDisappear);
    if (c <= r && newCenter == r) postNotification(kSlidingViewUnderRightWillDisappear);
    // Crossing from r or the left half into the right half uncovers the left menu, and the mirror
    // move uncovers the right side, so a pan triggers this once per crossing rather than on every
    // step.
    if (c <= r && newCenter > r)
        underLeftWillAppear();
    else if (c >= r && newCenter < r)
        underRightWillAppear();
}

void SlidingViewController::topViewHorizontalCenterDidChange(double newCenter) {
    // Only a move that ends exactly at r counts as a reset.
    if (newCenter != resettedCenter()) return;
    postNotification(kSlidingViewTopDidReset);
    // The cleanup runs on a later turn of the main run loop, after the slide's completion has
    // returned.
    later(0, [](SlidingViewController& self) { self.topDidReset(); });
}

void SlidingViewController::topDidReset() {
    postNotification(kSlidingViewTopDidReset);
    if (ui::View* top = topView()) top->removeGestureRecognizer(resetTapGesture_.get());
    removeTopViewSnapshot();
    // Panning is turned back on here whatever the reset strategy, since anchoring may have
    // disabled it.
    panGesture_->setEnabled(true);
    // Both under views leave with disappear calls, and the top view loses its off-screen state
    // below.
    removeViewOf(underLeftViewController_);
    removeViewOf(underRightViewController_);
    underLeftShowing_ = false;
    underRightShowing_ = false;
    topViewIsOffScreen_ = false;
}

void SlidingViewController::insertUnderViewBelowTop(const std::shared_ptr<ui::ViewController>& under) {
    if (!under || !topViewController_) return;
    // An under screen being uncovered appears, as a pushed screen does: the settings menu
    // switches its rows to the login state then.
    const bool appears = view().window() && !(under->isViewLoaded() && under->view().window());
    if (appears) under->beginAppearanceTransition(true, false);
    view().insertSubviewBelow(under->viewPointer(), topView());
    if (appears) under->endAppearanceTransition();
}

void SlidingViewController::underLeftWillAppear() {
    postNotification(kSlidingViewUnderLeftWillAppear);
    // The right under view is taken out first, so only one under view sits below the top view.
    removeViewOf(underRightViewController_);
    if (auto error = updateUnderLeftLayout()) log::error(error->name, ": ", error->reason);
    insertUnderViewBelowTop(underLeftViewController_);
    // The view is inserted again after 0.1 s; the window check in insertUnderViewBelowTop keeps
    // this from repeating the appear calls.
    later(kDelayedLeftInsert, [](SlidingViewController& self) {
        // Only while the left side is still the one wanted.
        if (self.underLeftShowing_) self.insertUnderViewBelowTop(self.underLeftViewController_);
    });
    // The flags are set after the delayed task is queued, but the task reads them when it runs, so
    // it sees true unless a reset or the right side came in between.
    underLeftShowing_ = true;
    underRightShowing_ = false;
}

void SlidingViewController::underRightWillAppear() {
    postNotification(kSlidingViewUnderRightWillAppear);
    removeViewOf(underLeftViewController_);
    if (auto error = updateUnderRightLayout()) log::error(error->name, ": ", error->reason);
    insertUnderViewBelowTop(underRightViewController_);
    underLeftShowing_ = false;
    underRightShowing_ = true;
}

void SlidingViewController::anchorTopViewTo(SlideSide side) { anchorTopViewTo(side, {}, {}); }

void SlidingViewController::anchorTopViewTo(SlideSide side, std::function<void()> animations,
                                            std::function<void()> onComplete) {
    ui::View* top = topView();
    if (!top) return;
    // Anchoring Left moves the top view left and uncovers the right under view; anchoring Right
    // uncovers the left one.
    double newCenter = side == SlideSide::Left ? anchorLeftTopViewCenter() : anchorRightTopViewCenter();
    // An anchor without peek or reveal amounts has no place to go: stay put
    // rather than fly to the "not found" coordinate.
    if (newCenter == kSlideCenterNotFound) newCenter = top->center().x;
    slideTopView(newCenter, kAnchorDuration, std::move(animations),
                 [side, onComplete = std::move(onComplete)](SlidingViewController& self) {
                     // After anchoring, the pan stays enabled only when the reset strategy
                     // includes panning.
                     self.panGesture_->setEnabled((self.resetStrategy_ & ResetStrategyPanning) != 0);
                     if (onComplete) onComplete();
                     self.topViewIsOffScreen_ = false;
                     // The cover is laid on the anchored top view, so touches on it go to the
                     // container and not to the screen beneath.
                     self.addTopViewSnapshot();
                     self.postNotification(side == SlideSide::Left ? kSlidingViewTopDidAnchorLeft
                                                                   : kSlidingViewTopDidAnchorRight);
                 });
}

void SlidingViewController::anchorTopViewOffScreenTo(SlideSide side) { anchorTopViewOffScreenTo(side, {}, {}); }

void SlidingViewController::anchorTopViewOffScreenTo(SlideSide side, std::function<void()> animations,
                                                     std::function<void()> onComplete) {
    if (!topView()) return;
    const double r = resettedCenter();
    // With width 320, a centre of -160 puts the top view's right edge at 0, and 480 puts its left
    // edge at 320.
    const double newCenter = side == SlideSide::Left ? -r : view().bounds().width + r;
    slideTopView(newCenter, kOffScreenDuration, std::move(animations),
                 [side, onComplete = std::move(onComplete)](SlidingViewController& self) {
                     if (onComplete) onComplete();
                     // adjustLayout and both under-view layouts read this flag.
                     self.topViewIsOffScreen_ = true;
                     self.addTopViewSnapshot();
                     self.postNotification(side == SlideSide::Left ? kSlidingViewTopDidAnchorLeft
                                                                   : kSlidingViewTopDidAnchorRight);
                 });
}

void SlidingViewController::resetTopView() { resetTopViewWithAnimations({}, {}); }

void SlidingViewController::resetTopViewWithAnimations(std::function<void()> animations,
                                                       std::function<void()> onComplete) {
    const double r = resettedCenter();
    // The completion runs the reset handling itself, and that handling defers the cleanup in
    // topDidReset.
    slideTopView(r, kResetDuration, std::move(animations), [r, onComplete = std::move(onComplete)](SlidingViewController& self) {
        if (onComplete) onComplete();
        self.topViewHorizontalCenterDidChange(r);
    });
}

void SlidingViewController::slideTopView(double newCenter, double duration, std::function<void()> animations,
                                         std::function<void(SlidingViewController&)> done) {
    // Notices and under-view insertion happen before the animation starts, so the uncovered view
    // is already in place while the top view moves.
    topViewHorizontalCenterWillChange(newCenter);
    std::weak_ptr<SlidingViewController> weak = self<SlidingViewController>();
    ui::View::animate(
        duration,
        [&] {
            if (animations) animations();
            updateTopViewHorizontalCenter(newCenter);
        },
        [weak, done = std::move(done)](bool) {
            // The container may be gone by the end of the slide.
            if (auto self = weak.lock()) done(*self);
        });
}

// --- the cover ---

// The shadow follows the turning bounds without a fixed path, drawn once as a
// bitmap while the turn animates; the snapshot cover is set up again after it.
void SlidingViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ui::ViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    if (ui::View* top = topView()) {
        top->layer().setShadowPath(std::nullopt);
        top->layer().setShouldRasterize(true);
    }
    // topViewHasFocus decides whether the cover is dropped for the turn and laid on again in
    // didRotateFromInterfaceOrientation.
    if (!topViewHasFocus()) removeTopViewSnapshot();
    adjustLayout();
}

void SlidingViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    ui::ViewController::didRotateFromInterfaceOrientation(from);
    if (ui::View* top = topView()) {
        top->layer().setShadowPath(view().layer().bounds());
        top->layer().setShouldRasterize(false);
    }
    if (!topViewHasFocus()) addTopViewSnapshot();
}

void SlidingViewController::addTopViewSnapshot() {
    ui::View* top = topView();
    // No cover is added when there is no top view, when the cover is already on, or when
    // interaction with an anchored top view is allowed.
    if (!top || topViewSnapshot_->superview() || shouldAllowUserInteractionsWhenAnchored_) return;
    if (shouldAddPanGestureRecognizerToTopViewSnapshot_ && (resetStrategy_ & ResetStrategyPanning)) {
        // The cover's pan recogniser is made once and kept across covers; it feeds the same
        // handler as panGesture_.
        if (!topViewSnapshotPanGesture_) {
            std::weak_ptr<SlidingViewController> weak = self<SlidingViewController>();
            topViewSnapshotPanGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& r) {
                if (auto self = weak.lock())
                    self->updateTopViewHorizontalCenterWithRecognizer(static_cast<ui::PanGestureRecognizer&>(r));
            });
            topViewSnapshot_->addGestureRecognizer(topViewSnapshotPanGesture_);
        }
    }
    // The top screen may have been swapped or resized since the last layout.
    topViewSnapshot_->setFrame(top->bounds());
    // The cover is a subview of the top view, so it moves with it during slides.
    top->addSubview(topViewSnapshot_);
}

void SlidingViewController::removeTopViewSnapshot() {
    // Nothing happens when the cover is not on a view.
    if (!topViewSnapshot_ || !topViewSnapshot_->superview()) return;
    // The fade lives on the cover's own layer: a weak capture keeps the two
    // from holding each other.
    std::weak_ptr<TouchSlidingView> weakSnapshot = topViewSnapshot_;
    ui::View::animate(
        kSnapshotFadeDuration, [this] { topViewSnapshot_->setAlpha(0); },
        [weakSnapshot](bool) {
            if (auto snapshot = weakSnapshot.lock()) {
                // Alpha is restored before removal, so the next addTopViewSnapshot shows a fully
                // visible cover.
                snapshot->setAlpha(1.0);
                snapshot->removeFromSuperview();
            }
        });
}

// After a size change this places the top view back at its current anchor or off-screen spot; when
// no under side is showing, only the cover is reframed.
void SlidingViewController::adjustLayout() {
    ui::View* top = topView();
    if (!top) return;
    topViewSnapshot_->setFrame(top->bounds());
    const double r = resettedCenter();
    std::optional<InvalidWidthLayout> error;
    if (underRightShowing_) {
        error = updateUnderRightLayout();
        // The right side showing means the top view sits to the left, so its centre is -r when off
        // screen and the left anchor otherwise.
        updateTopViewHorizontalCenter(topViewIsOffScreen_ ? -r : anchorLeftTopViewCenter());
    } else if (underLeftShowing_) {
        error = updateUnderLeftLayout();
        updateTopViewHorizontalCenter(topViewIsOffScreen_ ? view().bounds().width + r : anchorRightTopViewCenter());
    }
    if (error) log::error(error->name, ": ", error->reason);
}

// --- the pan ---

void SlidingViewController::updateTopViewHorizontalCenterWithRecognizer(ui::PanGestureRecognizer& recognizer) {
    const double x = recognizer.locationInView(nullptr).x;  // window coordinates
    switch (recognizer.state()) {
    case ui::GestureState::Began:
        initialTouchPositionX_ = x;
        // Each pan is measured from where it began, so the starting finger x and centre are
        // stored; with no top view the reset centre is used.
        initialHoizontalCenter_ = topView() ? topView()->center().x : resettedCenter();
        break;
    case ui::GestureState::Changed:
        panChanged(x);
        break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
        panEnded(recognizer, x);
        break;
    default:
        break;
    }
}

void SlidingViewController::panChanged(double x) {
    ui::View* top = topView();
    if (!top) return;
    // Moving the finger right makes panAmount negative and raises the centre: a start x of 50, a
    // current x of 150 and a starting centre of 160 give 260.
    const double panAmount = initialTouchPositionX_ - x;
    log::debug("panAmount:", std::to_string(panAmount));
    double newCenter = initialHoizontalCenter_ - panAmount;
    const double r = resettedCenter();
    const double leftAnchor = anchorLeftTopViewCenter();
    const double rightAnchor = anchorRightTopViewCenter();
    // A side with no anchor amounts or no under controller cannot open, so the centre is held at
    // r.
    if ((newCenter < r && (leftAnchor == kSlideCenterNotFound || !underRightViewController_)) ||
        (newCenter > r && (rightAnchor == kSlideCenterNotFound || !underLeftViewController_)))
        newCenter = r;
    // A step past an anchor is dropped only when panning past anchors is off; viewDidLoad turns it
    // on.
    if ((newCenter < leftAnchor || newCenter > rightAnchor) && !shouldAllowPanningPastAnchor_) return;
    // The cap is chosen from the main screen's width, not the container's.
    if (auto cap = panCenterCap(ui::Screen::main().bounds().width)) newCenter = std::min(newCenter, *cap);
    // A step is dropped when the centre would fall below 160 or when the top view's left edge is
    // already left of 0.
    if (newCenter < kMinimumPanCenter || top->frame().x < 0) return;
    topViewHorizontalCenterWillChange(newCenter);
    updateTopViewHorizontalCenter(newCenter);
}

void SlidingViewController::panEnded(ui::PanGestureRecognizer& recognizer, double x) {
    // The velocity is only logged.
    const double velocity = recognizer.velocityInView(&view()).x;
    // With the left menu showing, a release left of x 100 closes it and any other release anchors
    // right again; a release at x 0 skips this branch.
    if (underLeftShowing_ && x != 0) {
        log::debug("touches end  aaaaa");
        if (x < kAnchorReleaseX)
            resetTopView();
        else
            anchorTopViewTo(SlideSide::Right);
        return;
    }
    if (underRightShowing_) {
        // The right side is always reset, and a release right of 170 also calls the top screen's
        // viewWillAppear once the two nested animations have ended.
        resetTopView();
        if (x <= kReappearReleaseX) return;
        // After the top view's settle animations (0.1 s, then 0.2 s) the top
        // screen is told it appears again.
        std::weak_ptr<SlidingViewController> weak = self<SlidingViewController>();
        // The animations are empty; they only delay the call.
        ui::View::animate(0.1, [] {}, [weak](bool) {
            ui::View::animate(0.2, [] {}, [weak](bool) {
                auto self = weak.lock();
                if (self && self->topViewController_) self->topViewController_->viewWillAppear(true);
            });
        });
        return;
    }
    log::debug("bbbx:", std::to_string(velocity));
    // With no side showing, any release resets the top view.
    resetTopView();
}

// --- helpers ---

void SlidingViewController::postNotification(const char* name) {
    // Observers hear it after the current event, as from the main queue.
    const void* sender = this;
    // The container is not held; its address only identifies the sender, and name must stay valid
    // until the queued task runs.
    foundation::RunLoop::main().post(
        [name, sender] { foundation::NotificationCenter::defaultCenter().post(name, sender); });
}

void SlidingViewController::later(double seconds, std::function<void(SlidingViewController&)> task) {
    // Tasks run on the main run loop after the delay and are skipped if the container has been
    // destroyed by then.
    std::weak_ptr<SlidingViewController> weak = self<SlidingViewController>();
    foundation::RunLoop::main().postDelayed(seconds, [weak, task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

SlidingViewController* slidingViewController(const ui::ViewController& controller) {
    // The walk starts at the parent, so a container is never returned for itself; the nearest
    // enclosing one wins, and null is returned when there is none.
    for (ui::ViewController* parent = controller.parentViewController(); parent;
         parent = parent->parentViewController()) {
        if (auto* sliding = dynamic_cast<SlidingViewController*>(parent)) return sliding;
    }
    return nullptr;
}

}  // namespace shell
