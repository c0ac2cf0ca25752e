// The application's root container: a top screen lying over an under-left
// and an under-right screen, slid aside by a pan or a call and brought back
// by a tap, a pan or a call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/TouchSlidingView.h"
#include "ui/Gestures.h"
#include "ui/ViewController.h"

namespace shell {

enum class SlideSide { Left = 0, Right = 1 };

// Bits of the reset strategy.
enum ResetStrategy : unsigned { ResetStrategyNone = 0, ResetStrategyTapping = 1, ResetStrategyPanning = 2 };

enum class SlideViewWidthLayout { FullWidth = 0, SlideFixedRevealWidth = 1, SlideVariableRevealWidth = 2 };

// An anchor centre that is not set: 2^63, the integer "not found" as a double.
inline constexpr double kSlideCenterNotFound = 9223372036854775808.0;

// Posted (sender: the container, no user info) on the main loop after the
// current event.
inline constexpr const char* kSlidingViewUnderLeftWillAppear = "SlidingViewUnderLeftWillAppear";
inline constexpr const char* kSlidingViewUnderRightWillAppear = "SlidingViewUnderRightWillAppear";
inline constexpr const char* kSlidingViewUnderLeftWillDisappear = "SlidingViewUnderLeftWillDisappear";
inline constexpr const char* kSlidingViewUnderRightWillDisappear = "SlidingViewUnderRightWillDisappear";
inline constexpr const char* kSlidingViewTopDidAnchorLeft = "SlidingViewTopDidAnchorLeft";
inline constexpr const char* kSlidingViewTopDidAnchorRight = "SlidingViewTopDidAnchorRight";
inline constexpr const char* kSlidingViewTopDidReset = "SlidingViewTopDidReset";

// A width layout that cannot be used: the name is always "Invalid Width Layout".
struct InvalidWidthLayout {
    std::string name = "Invalid Width Layout";
    std::string reason;
};

// Owned by the navigation controller it sits in; owns its three child
// screens. Main thread only.
class SlidingViewController : public ui::ViewController, public TouchSlidingViewDelegate {
public:
    SlidingViewController();
    ~SlidingViewController() override;

    // Child screens. The under views enter the view tree only when their side
    // is about to show.
    const std::shared_ptr<ui::ViewController>& topViewController() const { return topViewController_; }
    void setTopViewController(std::shared_ptr<ui::ViewController> controller);
    const std::shared_ptr<ui::ViewController>& underLeftViewController() const { return underLeftViewController_; }
    void setUnderLeftViewController(std::shared_ptr<ui::ViewController> controller);
    const std::shared_ptr<ui::ViewController>& underRightViewController() const { return underRightViewController_; }
    void setUnderRightViewController(std::shared_ptr<ui::ViewController> controller);
    ui::View* topView() const;
    ui::View* underLeftView() const;
    ui::View* underRightView() const;

    // Moving the top view.
    void anchorTopViewTo(SlideSide side);
    void anchorTopViewTo(SlideSide side, std::function<void()> animations, std::function<void()> onComplete);
    // Announces the off-screen centre, runs the caller's animations over 0.45 s,
    // then marks the top view off screen and covers it.
    void anchorTopViewOffScreenTo(SlideSide side);
    void anchorTopViewOffScreenTo(SlideSide side, std::function<void()> animations, std::function<void()> onComplete);
    void resetTopView();
    void resetTopViewWithAnimations(std::function<void()> animations, std::function<void()> onComplete);
    // The pan handler (the base screen's pan and the cover's pan lead here).
    void updateTopViewHorizontalCenterWithRecognizer(ui::PanGestureRecognizer& recognizer) override;
    // Places the top view at the centre x, keeping its centre y.
    void updateTopViewHorizontalCenter(double centerX);
    void adjustLayout();

    // The cover was tapped: reset.
    void slidingViewTouch() override { resetTopView(); }

    // Configuration.
    double anchorLeftPeekAmount() const { return anchorLeftPeekAmount_; }
    void setAnchorLeftPeekAmount(double v) { anchorLeftPeekAmount_ = v; }
    double anchorRightPeekAmount() const { return anchorRightPeekAmount_; }
    void setAnchorRightPeekAmount(double v) { anchorRightPeekAmount_ = v; }
    double anchorLeftRevealAmount() const { return anchorLeftRevealAmount_; }
    void setAnchorLeftRevealAmount(double v) { anchorLeftRevealAmount_ = v; }
    double anchorRightRevealAmount() const { return anchorRightRevealAmount_; }
    void setAnchorRightRevealAmount(double v) { anchorRightRevealAmount_ = v; }
    SlideViewWidthLayout underLeftWidthLayout() const { return underLeftWidthLayout_; }
    // Fixed needs the right reveal amount, variable the right peek amount;
    // otherwise the layout is kept and the error returned.
    [[nodiscard]] std::optional<InvalidWidthLayout> setUnderLeftWidthLayout(SlideViewWidthLayout layout);
    SlideViewWidthLayout underRightWidthLayout() const { return underRightWidthLayout_; }
    [[nodiscard]] std::optional<InvalidWidthLayout> setUnderRightWidthLayout(SlideViewWidthLayout layout);
    unsigned resetStrategy() const { return resetStrategy_; }
    void setResetStrategy(unsigned strategy);
    bool shouldAllowPanningPastAnchor() const { return shouldAllowPanningPastAnchor_; }
    void setShouldAllowPanningPastAnchor(bool v) { shouldAllowPanningPastAnchor_ = v; }
    bool shouldAllowUserInteractionsWhenAnchored() const { return shouldAllowUserInteractionsWhenAnchored_; }
    void setShouldAllowUserInteractionsWhenAnchored(bool v) { shouldAllowUserInteractionsWhenAnchored_ = v; }
    bool shouldAddPanGestureRecognizerToTopViewSnapshot() const { return shouldAddPanGestureRecognizerToTopViewSnapshot_; }
    void setShouldAddPanGestureRecognizerToTopViewSnapshot(bool v) { shouldAddPanGestureRecognizerToTopViewSnapshot_ = v; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGesture() const { return panGesture_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& resetTapGesture() const { return resetTapGesture_; }
    const std::shared_ptr<TouchSlidingView>& topViewSnapshot() const { return topViewSnapshot_; }

    // Derived values (they read the container's view, loading it when needed).
    double resettedCenter();
    double anchorRightTopViewCenter();
    double anchorLeftTopViewCenter();
    bool underLeftShowing() const { return underLeftShowing_; }
    bool underRightShowing() const { return underRightShowing_; }
    bool topViewIsOffScreen() const { return topViewIsOffScreen_; }
    bool topViewHasFocus() const { return !underLeftShowing_ && !underRightShowing_ && !topViewIsOffScreen_; }
    static unsigned autoResizeToFillScreen();

    // Life cycle and orientation.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;

private:
    // Animates the top view's centre to `newCenter` with the caller's own
    // animations; `done` runs at the end while the container still exists.
    void slideTopView(double newCenter, double duration, std::function<void()> animations,
                      std::function<void(SlidingViewController&)> done);
    void topViewHorizontalCenterWillChange(double newCenter);
    void topViewHorizontalCenterDidChange(double newCenter);
    void topDidReset();
    void underLeftWillAppear();
    void underRightWillAppear();
    [[nodiscard]] std::optional<InvalidWidthLayout> updateUnderLeftLayout();
    [[nodiscard]] std::optional<InvalidWidthLayout> updateUnderRightLayout();
    void addTopViewSnapshot();
    void removeTopViewSnapshot();
    void insertUnderViewBelowTop(const std::shared_ptr<ui::ViewController>& under);
    void postNotification(const char* name);
    void panChanged(double x);
    void panEnded(ui::PanGestureRecognizer& recognizer, double x);
    // Runs `task` on this container later, unless it is gone by then.
    void later(double seconds, std::function<void(SlidingViewController&)> task);

    bool shouldAllowPanningPastAnchor_ = true;
    bool shouldAllowUserInteractionsWhenAnchored_ = false;
    bool shouldAddPanGestureRecognizerToTopViewSnapshot_ = false;
    bool underLeftShowing_ = false;
    bool underRightShowing_ = false;
    bool topViewIsOffScreen_ = false;
    SlideViewWidthLayout underRightWidthLayout_ = SlideViewWidthLayout::FullWidth;
    SlideViewWidthLayout underLeftWidthLayout_ = SlideViewWidthLayout::FullWidth;
    unsigned resetStrategy_ = ResetStrategyTapping | ResetStrategyPanning;
    std::shared_ptr<ui::ViewController> underLeftViewController_;
    std::shared_ptr<ui::ViewController> underRightViewController_;
    std::shared_ptr<ui::ViewController> topViewController_;
    double anchorLeftPeekAmount_ = 0;
    double anchorRightPeekAmount_ = 0;
    double anchorLeftRevealAmount_ = 0;
    double anchorRightRevealAmount_ = 0;
    std::shared_ptr<TouchSlidingView> topViewSnapshot_;
    double initialTouchPositionX_ = 0;
    double initialHoizontalCenter_ = 0;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture_;
    std::shared_ptr<ui::TapGestureRecognizer> resetTapGesture_;
    std::shared_ptr<ui::PanGestureRecognizer> topViewSnapshotPanGesture_;
};

// The nearest sliding container among the controller's parents, or nullptr.
SlidingViewController* slidingViewController(const ui::ViewController& controller);

}  // namespace shell
