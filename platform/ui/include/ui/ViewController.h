// View controllers: one screen's view with its life cycle, child controllers,
// modal presentation and the orientation questions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Responder.h"
#include "ui/View.h"

namespace ui {

class NavigationController;

// Numbered as the platform numbers them.
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };
// Masks: 1 << orientation.
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1u << 1,
    InterfaceOrientationMaskLandscapeLeft = 1u << 4,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    InterfaceOrientationMaskLandscape = (1u << 4) | (1u << 3),
    InterfaceOrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    InterfaceOrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal, CrossDissolve, PartialCurl };
// OverFullScreen leaves the presenter on screen (no appearance calls for it).
enum class ModalPresentationStyle { FullScreen = 0, OverFullScreen = 5 };

// Owned through std::shared_ptr (by its parent, navigation stack, presenter or
// window). Main thread only. The view is made on first use of view().
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // This controller as a shared pointer of its own class, for delegates and captures.
    template <class T>
    std::shared_ptr<T> self() { return std::static_pointer_cast<T>(shared_from_this()); }

    // The view, loaded (loadView, then viewDidLoad) on first use.
    View& view();
    std::shared_ptr<View> viewPointer();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    // Life cycle. Overrides call the base first.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Children.
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    ViewController* parentViewController() const { return parent_; }
    // The nearest navigation controller among this controller and its parents.
    NavigationController* navigationController() const;

    // Modal presentation: the presented view covers the window; `completion`
    // runs when it is in place (at once without animation, else after the slide).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presented (or, when it presented nothing,
    // itself, or the nearest presented parent it is in, from its presenter).
    // What was presented from inside the dismissed controller (by it or by any
    // of its child controllers) is dismissed with it, at once.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    ViewController* presentingViewController() const { return presenting_; }

    // Orientation questions, asked by the window's root and by presenters.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
        return o == InterfaceOrientation::Portrait;
    }
    // Told by the window around a turn of the interface it allowed: before its
    // bounds change (with the turn's duration) and after. The base versions pass
    // the news on to the child controllers whose views are shown; overrides call them.
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from);

    // Appearance is driven by containers, windows and presenters; it reaches the
    // children whose views are inside this controller's view.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // True between viewDidAppear and the next viewWillDisappear.
    bool hasAppeared() const { return appeared_; }

    Responder* nextResponder() const override;

private:
    void forwardToChildren(const std::function<void(ViewController&)>& step);
    // Takes away presented_; the presenter appears again only when `presenterReappears`
    // (not when it goes away itself).
    void dismissPresented(bool animated, std::function<void()> completion, bool presenterReappears);
    // Without animation, what this controller and its children, at any depth, presented.
    void dismissPresentationsWithin();

    std::shared_ptr<View> view_;
    std::string title_;
    std::vector<std::shared_ptr<ViewController>> children_;
    ViewController* parent_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    bool appeared_ = false;
    bool transitionAppearing_ = false;
    bool inTransition_ = false;
    bool transitionAnimated_ = false;
};

}  // namespace ui
