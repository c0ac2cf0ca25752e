/*
 * Controllers own a lazily loaded root view, form a parent/child tree, pass appearance and
 * rotation calls to the children whose views lie inside theirs, and present at most one controller
 * modally at a time on a window. The owning links (children_, presented_) are shared_ptrs, while
 * parent_, presenting_ and the view's owningController_ are raw back pointers cleared in the
 * destructor. Appearance is a begin/end pair: present and dismiss begin it at once and end it in
 * the completion of the slide or fade, which holds both controllers only weakly.
 */
#include "ui/ViewController.h"

#include <algorithm>

#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace ui {
namespace {
// Seconds for the slide or fade, the same in both directions.
constexpr double kModalDuration = 0.35;
}

ViewController::ViewController() = default;

ViewController::~ViewController() {
    if (view_ && view_->owningController_ == this) view_->owningController_ = nullptr;
    for (auto& c : children_) c->parent_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

View& ViewController::view() { return *viewPointer(); }

// Loads once: loadView, a screen-sized view if loadView set none, then viewDidLoad; later calls
// find view_ set.
std::shared_ptr<View> ViewController::viewPointer() {
    if (!view_) {
        loadView();
        if (!view_) setView(View::make(Screen::main().bounds()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view's back pointer is cleared only if it still names this controller.
    if (view_ && view_->owningController_ == this) view_->owningController_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->owningController_ = this;
}

void ViewController::loadView() { setView(View::make(Screen::main().bounds())); }

void ViewController::setTitle(const std::string& title) { title_ = title; }

// --- children ---

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    // Null, this controller and a current child are ignored; a child of another parent is taken
    // from it first.
    if (!child || child.get() == this || child->parent_ == this) return;
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // shared_from_this throws if this controller is not owned by a shared_ptr. The copy also keeps
    // it alive if the parent's list held the last reference.
    auto self = shared_from_this();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    // Parents first, then the chain of the controller that presented this one.
    for (const ViewController* c = this; c; c = c->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(const_cast<ViewController*>(c))) return nav;
    return presenting_ ? presenting_->navigationController() : nullptr;
}

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    return parent_;
}

// --- appearance ---

void ViewController::forwardToChildren(const std::function<void(ViewController&)>& step) {
    // Only children with a loaded view inside this view get the step; the copy allows the list to
    // change during it.
    if (!view_) return;
    auto children = children_;
    for (auto& c : children)
        if (c->isViewLoaded() && c->view_->isDescendantOfView(view_.get())) step(*c);
}

void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration) {
    forwardToChildren([&](ViewController& c) { c.willAnimateRotationToInterfaceOrientation(to, duration); });
}

void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    forwardToChildren([&](ViewController& c) { c.didRotateFromInterfaceOrientation(from); });
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // A begin in the direction already under way is ignored, and so is one matching the settled
    // state when idle. Example: an appeared controller given begin(true) does nothing, while a
    // begin(false) mid-appearance turns the transition round.
    if (inTransition_ && transitionAppearing_ == appearing) return;
    if (!inTransition_ && appeared_ == appearing) return;
    inTransition_ = true;
    transitionAppearing_ = appearing;
    transitionAnimated_ = animated;
    if (appearing) {
        // Loads the view before viewWillAppear.
        view();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    forwardToChildren([&](ViewController& c) { c.beginAppearanceTransition(appearing, animated); });
}

void ViewController::endAppearanceTransition() {
    if (!inTransition_) return;
    inTransition_ = false;
    appeared_ = transitionAppearing_;
    if (appeared_)
        viewDidAppear(transitionAnimated_);
    else
        viewDidDisappear(transitionAnimated_);
    // Every child gets the end call; a child with no transition under way returns at once.
    auto children = children_;
    for (auto& c : children) c->endAppearanceTransition();
}

// --- modal presentation ---

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    // While a presentation is up, another present is dropped, and so is one with no window from
    // this view or the key window.
    if (!controller || presented_) return;
    Window* window = view_ ? view_->window() : nullptr;
    if (!window) window = Window::keyWindow();
    if (!window) return;
    presented_ = controller;
    controller->presenting_ = this;
    const Rect full = window->bounds();
    // Only full screen hides the presenter, so only then does the presenter get the disappear
    // calls; every style but cross dissolve slides.
    const bool covers = controller->presentationStyle_ == ModalPresentationStyle::FullScreen;
    const bool slides = controller->transitionStyle_ != ModalTransitionStyle::CrossDissolve;
    // The keys go to the screen on top: an entry the new one covers stops editing. (An alert, over
    // full screen, leaves it: the alert takes the keys only while it is up.)
    if (covers) window->endEditing();
    controller->beginAppearanceTransition(true, animated);
    if (covers) beginAppearanceTransition(false, animated);
    View& v = controller->view();
    // An animated slide starts one full window height below; an animated cross dissolve starts in
    // place at alpha 0.
    v.setFrame(animated && slides ? full.offsetBy(0, full.height) : full);
    if (animated && !slides) View::performWithoutAnimation([&] { v.setAlpha(0); });
    // viewPointer gives the window shared ownership of the view.
    window->addSubview(controller->viewPointer());
    // Weak: the slide that runs this is kept by the presented view's layer.
    auto done = [weakSelf = weak_from_this(), weakController = std::weak_ptr<ViewController>(controller), covers,
                 completion = std::move(completion)](bool) {
        auto self = weakSelf.lock();
        auto controller = weakController.lock();
        if (!self || !controller) return;
        controller->endAppearanceTransition();
        if (covers) self->endAppearanceTransition();
        if (completion) completion();
    };
    // Without animation, the appearance ends and the completion runs before this call returns.
    if (!animated) return done(true);
    View::animate(kModalDuration, [&] {
        v.setFrame(full);
        v.setAlpha(1);
    }, done);
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // A screen inside a presented navigation stack closes the stack: the nearest presented
        // one of it and its parents is dismissed by its presenter.
        for (const ViewController* c = this; c; c = c->parent_)
            if (c->presenting_) return c->presenting_->dismissViewController(animated, std::move(completion));
        return;
    }
    // The presenter reappears here, unlike in dismissPresentationsWithin.
    dismissPresented(animated, std::move(completion), true);
}

// Children first, then this controller's own presentation, all without animation and without
// bringing presenters back.
void ViewController::dismissPresentationsWithin() {
    auto children = children_;
    for (auto& c : children) c->dismissPresentationsWithin();
    if (presented_) dismissPresented(false, {}, false);
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion, bool presenterReappears) {
    auto controller = presented_;
    // Whatever was presented from inside the presented controller goes first, at once: on the
    // phone a presentation takes along everything presented on top of it.
    controller->dismissPresentationsWithin();
    // The presenter gets appear calls only if the presented controller covered it and it is meant
    // to reappear.
    const bool uncovers = controller->presentationStyle_ == ModalPresentationStyle::FullScreen && presenterReappears;
    const bool slides = controller->transitionStyle_ != ModalTransitionStyle::CrossDissolve;
    // Its entries take no more keys while it slides away.
    if (controller->isViewLoaded()) controller->view().endEditing();
    // The presented controller's disappearance begins before the animation and ends in done.
    controller->beginAppearanceTransition(false, animated);
    if (uncovers) beginAppearanceTransition(true, animated);
    auto done = [weakSelf = weak_from_this(), weakController = std::weak_ptr<ViewController>(controller), uncovers,
                 completion = std::move(completion)](bool) {
        auto self = weakSelf.lock();
        auto controller = weakController.lock();
        if (!self || !controller) return;
        if (controller->isViewLoaded()) controller->view().removeFromSuperview();
        controller->endAppearanceTransition();
        if (uncovers) self->endAppearanceTransition();
        // presented_ is cleared only while it still names this controller, and presenting_ last,
        // after the appearance calls.
        if (self->presented_ == controller) self->presented_.reset();
        controller->presenting_ = nullptr;
        if (completion) completion();
    };
    // With no loaded view there is nothing to animate, so done runs at once.
    if (!animated || !controller->isViewLoaded()) return done(true);
    View& v = controller->view();
    const Rect f = v.frame();
    View::animate(kModalDuration, [&] {
        // The view slides down by its own height or fades out in place.
        if (slides) v.setFrame(f.offsetBy(0, f.height));
        else v.setAlpha(0);
    }, done);
}

}  // namespace ui
