/*
 * Keeps a stack of child view controllers and shows the top one's view in a clipped container
 * under a navigation bar. Push, pop and replace first finish any transition in progress, then
 * change the stack and call transition. That call stores one Pending record, positions the views
 * and starts appearance callbacks, then either finishes at once or slides and finishes when the
 * slide ends. finishTransition removes the outgoing view, sets the final frame, ends the
 * appearance callbacks, detaches released controllers, clears leftover animations and lays out the
 * bar. At most one transition is pending at a time.
 */
#include "ui/NavigationController.h"

#include <algorithm>

#include "ui/NavigationBar.h"
#include "ui/Screen.h"

namespace ui {

NavigationController::NavigationController() = default;

// A null root leaves an empty stack.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (!root) return;
    addChildViewController(root);
    stack_.push_back(std::move(root));
}

NavigationController::~NavigationController() = default;

NavigationBar& NavigationController::navigationBar() {
    // Calling view() loads the view if needed, so the bar exists before it is returned.
    view();
    return *bar_;
}

void NavigationController::loadView() {
    auto root = View::make(Screen::main().bounds());
    root->setBackgroundColor(Color::whiteColor());
    container_ = View::make(root->bounds());
    container_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container_->setClipsToBounds(true);
    bar_ = std::make_shared<NavigationBar>(Rect{0, 0, root->bounds().width, NavigationBar::kHeight});
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    // The back button pops with animation.
    bar_->setOnBack([this] { popViewControllerAnimated(true); });
    root->addSubview(container_);
    root->addSubview(bar_);
    setView(root);
}

void NavigationController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Only the top controller's view is put on screen when the view loads.
    if (ViewController* top = topViewController()) {
        top->view().setFrame(contentFrame());
        top->view().setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        container_->addSubview(top->viewPointer());
    }
    layoutContent();
}

// The content sits below the bar unless the bar is hidden. Example: a 320×480 container with bar
// height h gives (0, h, 320, 480−h).
Rect NavigationController::contentFrame() const {
    const Rect b = container_->bounds();
    if (barHidden_) return b;
    return {0, NavigationBar::kHeight, b.width, b.height - NavigationBar::kHeight};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    bar_->setHidden(barHidden_);
    ViewController* top = topViewController();
    // The back title is the title of the controller below the top, or a fixed label when that
    // title is empty.
    bar_->setTitle(top ? top->title() : "");
    const size_t n = stack_.size();
    if (n < 2) {
        bar_->setBackTitle("");
    } else {
        const std::string& previous = stack_[n - 2]->title();
        bar_->setBackTitle(previous.empty() ? "返回" : previous);
    }
    // During a transition the top's frame is left to the slide.
    if (top && top->isViewLoaded() && !pending_) top->view().setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;
    // The bar's visibility changes at once through layoutContent.
    barHidden_ = hidden;
    layoutContent();
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (!top) return nullptr;
    while (top->presentedViewController()) top = top->presentedViewController();
    return top;
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    finishTransition();
    ViewController* from = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    transition(from, controller.get(), true, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    finishTransition();
    // The root is never popped. The popped controller stays a child until the transition finishes
    // and releases it.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    transition(popped.get(), topViewController(), false, animated, {popped});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

// A target not in the stack, or already on top, pops nothing. Example: stack A B C D with target B
// keeps A B, pops C D, and slides from D.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                        bool animated) {
    finishTransition();
    size_t keep = 0;
    while (keep < stack_.size() && stack_[keep].get() != target) ++keep;
    if (keep + 1 >= stack_.size()) return {};
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + long(keep) + 1, stack_.end());
    stack_.resize(keep + 1);
    transition(popped.back().get(), topViewController(), false, animated, popped);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    finishTransition();
    std::shared_ptr<ViewController> oldTop = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<ViewController>> released;
    for (auto& c : stack_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) released.push_back(c);
    for (auto& c : controllers)
        if (c->parentViewController() != this) addChildViewController(c);
    stack_ = std::move(controllers);
    ViewController* newTop = topViewController();
    // With an unchanged top, no slide is needed, so the released controllers are detached at once.
    if (newTop == oldTop.get()) {
        for (auto& c : released) c->removeFromParentViewController();
        layoutContent();
        return;
    }
    // A new top always arrives with a forward slide.
    transition(oldTop.get(), newTop, true, animated, released);
}

void NavigationController::transition(ViewController* from, ViewController* to, bool forward, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> released) {
    // The keys go to the screen on top: the one going under or away stops editing at once.
    if (from && from != to && from->isViewLoaded()) from->view().endEditing();
    // The record is stored before the early exits, so finishTransition handles every path.
    pending_ = std::make_unique<Pending>(Pending{from, to, std::move(released)});
    if (!isViewLoaded()) {
        // Nothing on screen yet: the stack alone changes.
        finishTransition();
        return;
    }
    const bool onScreen = hasAppeared();
    const Rect content = contentFrame();
    if (to) {
        View& v = to->view();
        v.setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Forward, the new view starts one width to the right; backward, it starts 30% of a width
        // to the left. Without animation it is placed at its final frame.
        v.setFrame(animated ? content.offsetBy(forward ? content.width : -content.width * 0.3, 0) : content);
        // Forward goes on top; backward goes under the outgoing view so it is revealed as that
        // view slides off.
        if (forward || !from)
            container_->addSubview(to->viewPointer());
        else
            container_->insertSubviewBelow(to->viewPointer(), from->isViewLoaded() ? &from->view() : nullptr);
        // Appearance callbacks start only once this controller's view has appeared.
        if (onScreen) to->beginAppearanceTransition(true, animated);
    }
    if (from && onScreen) from->beginAppearanceTransition(false, animated);
    bar_->setTitle(to ? to->title() : "");
    if (!animated) {
        finishTransition();
        return;
    }
    View::animate(kTransitionDuration, 0, AnimationOptionCurveEaseOut,
                  [&] {
                      if (to) to->view().setFrame(content);
                      if (from && from->isViewLoaded())
                          from->view().setFrame(content.offsetBy(forward ? -content.width * 0.3 : content.width, 0));
                  },
                  // Weak: the slide that runs this is kept by a child's view.
                  [weak = weak_from_this()](bool) {
                      if (auto self = weak.lock()) static_cast<NavigationController&>(*self).finishTransition();
                  });
}

void NavigationController::finishTransition() {
    // The record is taken out before any step, so a call made during these steps finds nothing
    // pending and returns.
    if (!pending_) return;
    auto p = std::move(pending_);
    pending_.reset();
    // The outgoing view is removed only when it differs from the incoming one.
    if (p->from && p->from != p->to && p->from->isViewLoaded()) p->from->view().removeFromSuperview();
    if (p->to && p->to->isViewLoaded()) p->to->view().setFrame(contentFrame());
    if (p->from) p->from->endAppearanceTransition();
    if (p->to) p->to->endAppearanceTransition();
    for (auto& c : p->released) c->removeFromParentViewController();
    // Any completion that reaches finishTransition while the leftover animations are removed finds
    // nothing pending.
    finishAllFor(p->from);
    finishAllFor(p->to);
    layoutContent();
}

void NavigationController::finishAllFor(ViewController* controller) {
    // A transition cut short leaves no slide running on its views.
    if (controller && controller->isViewLoaded()) controller->view().layer().removeAllAnimations();
}

}  // namespace ui
