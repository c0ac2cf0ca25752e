/*
 * Implements the view tree. Geometry lives in the backing layer (bounds, position, transform);
 * subviews are owned by shared_ptr, and each child keeps a raw back pointer to its superview.
 * Every tree edit runs the will/did hooks in a fixed order, bumps the tree change counts, tells
 * the optional subview records, and marks the screen changed when the view is in a window. Layout
 * is lazy: needsLayout_ marks a view, layoutPendingBelow_ marks its ancestors, and layoutIfNeeded
 * walks down through them. Hit testing and coordinate conversion both go through toSuperview, and
 * animate wraps changes in an animator transaction.
 */
#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "draw/SubviewRecords.h"
#include "ui/Context.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScreenChanges.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "view/Animator.h"

#include <foundation/RunLoop.h>

namespace ui {

namespace {
// Counts changes to every view's subview list. subviewChanges_ counts only one view's own list,
// which is what layoutIfNeeded watches.
uint64_t treeChangeCount = 0;   // main thread only, as views are
uint64_t layoutWalkCount = 0;   // main thread only
}  // namespace

uint64_t View::treeChanges() { return treeChangeCount; }

void View::subviewsChanged() {
    ++treeChangeCount;
    ++subviewChanges_;
}

// Bounds start at origin 0,0 with the frame's size and position at the frame's centre, all with
// animations off so that constructing a view never starts an animation.
View::View(const Rect& frame) : layer_(*this) {
    performWithoutAnimation([&] {
        layer_.setBounds({0, 0, frame.width, frame.height});
        layer_.setPosition(frame.center());
    });
}

// Children may outlive this view through other shared_ptrs; clearing their raw back pointer stops
// them reaching a destroyed superview.
View::~View() {
    for (auto& sub : subviews_) sub->superview_ = nullptr;
}

// --- geometry ---

void View::setFrame(const Rect& frame) {
    const Size old = bounds().size();
    const Rect b = bounds();
    // With a transform the frame is the bounding box. A quarter turn (a view turned to landscape)
    // gives the bounds the size whose box that is, width and height swapped; other transforms
    // keep it simple and size the bounds to the frame.
    const AffineTransform& t = transform();
    Size size = frame.size();
    // Example: a quarter turn with a = d = 0 and b = 1, c = -1 applied to a 300x200 frame gives
    // bounds of height/|b| by width/|c|, that is 200x300. The bounds origin is kept either way,
    // and the position always moves to the frame's centre.
    if (std::fabs(t.a) < 1e-9 && std::fabs(t.d) < 1e-9 && std::fabs(t.b) > 1e-9 && std::fabs(t.c) > 1e-9)
        size = {frame.height / std::fabs(t.b), frame.width / std::fabs(t.c)};
    layer_.setPosition(frame.center());
    // Only a size change triggers layout, redraw and autoresizing; a pure move leaves all three
    // alone.
    if (size != old) {
        layer_.setBounds({b.x, b.y, size.width, size.height});
        boundsSizeDidChange(old);
    }
}

void View::setBounds(const Rect& newBounds) {
    const Size old = bounds().size();
    // A new bounds origin shifts the content but counts as no change here; only a new size runs
    // boundsSizeDidChange.
    layer_.setBounds(newBounds);
    if (newBounds.size() != old) boundsSizeDidChange(old);
}

void View::setCenter(Point center) { layer_.setPosition(center); }

void View::setTransform(const AffineTransform& t) { layer_.setAffineTransform(t); }

void View::boundsSizeDidChange(Size oldSize) {
    setNeedsLayout();
    setNeedsDisplay();
    if (autoresizesSubviews_) resizeSubviews(oldSize);
}

// Example: the width grows from 100 to 150 (dw = 50) for a subview at x = 10, width 30, right
// margin 60, with flexible width and right margin. The total is 30 + 60 = 90, so the width gains
// 50 * 30 / 90 ≈ 16.7, x stays, and the right margin absorbs the rest implicitly. If every
// flexible part has zero size, the change is split equally, so with two parts the width gets 25.
void View::resizeSubviews(Size oldSize) {
    const Size now = bounds().size();
    const double dw = now.width - oldSize.width, dh = now.height - oldSize.height;
    for (auto& sub : subviews_) {
        const unsigned m = sub->autoresizingMask_;
        if (m == AutoresizingNone) continue;
        Rect f = sub->frame();
        // Share the change among the flexible parts in proportion to their sizes.
        auto distribute = [](double delta, double before, double size, double after, bool fb, bool fs, bool fa,
                             double& origin, double& length) {
            double total = (fb ? before : 0) + (fs ? size : 0) + (fa ? after : 0);
            const int parts = int(fb) + int(fs) + int(fa);
            // With no flexible part in an axis, the subview keeps its origin and length in that
            // axis.
            if (parts == 0) return;
            auto share = [&](bool flexible, double part) {
                if (!flexible) return 0.0;
                return total > 0 ? delta * part / total : delta / parts;
            };
            origin += share(fb, before);
            length += share(fs, size);
        };
        distribute(dw, f.x, f.width, oldSize.width - f.maxX(), m & AutoresizingFlexibleLeftMargin,
                   m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin, f.x, f.width);
        distribute(dh, f.y, f.height, oldSize.height - f.maxY(), m & AutoresizingFlexibleTopMargin,
                   m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin, f.y, f.height);
        // setFrame runs this same autoresizing for the subview if its size changed, so resizing
        // cascades down the tree.
        sub->setFrame(f);
    }
}

// Maps a point in this view's bounds into its superview. It shifts the bounds centre to the
// origin, applies the transform, then moves to center. Example with the identity transform: bounds
// {0,0,100,50} and center {200,100} take (0,0) to (-50,-25) and then to (150,75).
AffineTransform View::toSuperview() const {
    const Rect b = bounds();
    const Point c = center();
    return AffineTransform::makeTranslation(-b.x - b.width / 2, -b.y - b.height / 2)
        .concat(transform())
        .concat(AffineTransform::makeTranslation(c.x, c.y));
}

// --- tree ---

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, size_t index) { attach(std::move(view), index); }

// A sibling that is not found puts the view at the bottom (index 0). If the view is already a
// child ahead of the sibling, removing it first shifts the sibling down one. Example: in [A,V,B],
// putting V below B finds B at 2 and V at 1, so the index becomes 1, and after the erase [A,B]
// becomes [A,V,B] again.
void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    size_t index = it == subviews_.end() ? 0 : size_t(it - subviews_.begin());
    if (view && view->superview_ == this) {
        auto cur = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s == view; });
        if (size_t(cur - subviews_.begin()) < index) --index;
    }
    attach(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // A sibling that is not found puts the view on top. Example: in [V,A,B], putting V above A
    // gives index 2, less 1 because V sat before it, so [A,B] becomes [A,V,B].
    size_t index = it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1;
    if (view && view->superview_ == this) {
        auto cur = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s == view; });
        if (size_t(cur - subviews_.begin()) < index) --index;
    }
    attach(std::move(view), index);
}

void View::attach(std::shared_ptr<View> view, size_t index) {
    // Null, this view itself and any of its ancestors are refused; isDescendantOfView walks up
    // from this view, so adding an ancestor would make a cycle.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    // A move within the same list fires no superview or window hooks. The index is clamped after
    // the erase, so a large index puts the view on top.
    if (view->superview_ == this) {
        // Reordering within the same superview: no tree hooks.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const size_t from = size_t(it - subviews_.begin());
        subviews_.erase(it);
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + ptrdiff_t(index), std::move(view));
        if (subviewRecords_) subviewRecords_->moved(from, index);
        subviewsChanged();
        changed();
        return;
    }
    // Hook order: willMoveToSuperview, then willMoveToWindow through the subtree, then removal
    // from the old parent (with its willRemoveSubview), the insert, didMoveToSuperview,
    // didMoveToWindow, and finally didAddSubview on this view.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    const bool windowChanges = oldWindow != newWindow;
    view->willMoveToSuperview(this);
    if (windowChanges) view->sendWillMoveToWindow(newWindow);
    auto keep = view;  // the old superview may hold the last reference
    if (view->superview_) view->superview_->detachSubview(view.get());
    view->superview_ = this;
    // An index past the end appends the view on top.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + ptrdiff_t(index), view);
    if (subviewRecords_) subviewRecords_->inserted(index);
    subviewsChanged();
    // A subtree that arrives needing layout marks this view and its ancestors, so the next
    // layoutIfNeeded from the top reaches it.
    if (view->needsLayout_ || view->layoutPendingBelow_) {
        layoutPendingBelow_ = true;
        noteLayoutPending();
    }
    view->didMoveToSuperview();
    if (windowChanges) view->sendDidMoveToWindow();
    didAddSubview(view.get());
    setNeedsLayout();
    changed();
}

void View::detachSubview(const View* view) {
    // Sought from the end: views taken away newest first leave at once, however many there are.
    auto found = std::find_if(subviews_.rbegin(), subviews_.rend(), [&](auto& s) { return s.get() == view; });
    if (found == subviews_.rend()) return;
    // base() of a reverse iterator points one past its element, so prev gives the matching forward
    // position.
    const auto it = std::prev(found.base());
    willRemoveSubview(it->get());
    (*it)->superview_ = nullptr;
    // The records get the index before the erase.
    if (subviewRecords_) subviewRecords_->erased(size_t(it - subviews_.begin()));
    subviews_.erase(it);
    subviewsChanged();
    setNeedsLayout();
    changed();
}

void View::sendWillMoveToWindow(Window* newWindow) {
    // A view taken off screen gives up the focus, and with it the keyboard.
    if (!newWindow && isFirstResponder()) resignFirstResponder();
    willMoveToWindow(newWindow);
    // The copy lets hooks add or remove subviews mid-walk, and its shared_ptrs keep each child
    // alive through its hooks.
    auto subs = subviews_;
    for (auto& s : subs) s->sendWillMoveToWindow(newWindow);
}

void View::sendDidMoveToWindow() {
    didMoveToWindow();
    auto subs = subviews_;
    for (auto& s : subs) s->sendDidMoveToWindow();
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // The lock is empty when the view is not owned by a shared_ptr; then nothing extends its life.
    auto self = weak_from_this().lock();  // keep alive through the hooks (when shared)
    const bool inWindow = window() != nullptr;
    willMoveToSuperview(nullptr);
    if (inWindow) sendWillMoveToWindow(nullptr);
    superview_->detachSubview(this);
    // detachSubview has already cleared superview_, so didMoveToSuperview sees no superview. The
    // window hooks run only if the view was in a window.
    didMoveToSuperview();
    if (inWindow) sendDidMoveToWindow();
}

// The records hear of the move before the erase, from the old index to the last one.
void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    if (subviewRecords_) subviewRecords_->moved(size_t(it - subviews_.begin()), subviews_.size() - 1);
    subviews_.erase(it);
    subviews_.push_back(std::move(v));
    subviewsChanged();
    changed();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    if (subviewRecords_) subviewRecords_->moved(size_t(it - subviews_.begin()), 0);
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), std::move(v));
    subviewsChanged();
    changed();
}

// Out-of-range indices do nothing; equal indices still count as a change and notify the records.
void View::exchangeSubviews(size_t index1, size_t index2) {
    if (index1 >= subviews_.size() || index2 >= subviews_.size()) return;
    std::swap(subviews_[index1], subviews_[index2]);
    if (subviewRecords_) subviewRecords_->swapped(index1, index2);
    subviewsChanged();
    changed();
}

// The walk starts at this view, so a view counts as its own descendant.
bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Returns true when no view at or under this one holds the focus; otherwise it returns whether the
// focused view agreed to resign.
bool View::endEditing() {
    auto* focused = dynamic_cast<View*>(Responder::firstResponder());
    if (!focused || !focused->isDescendantOfView(this)) return true;
    return focused->resignFirstResponder();
}

Window* View::window() const { return superview_ ? superview_->window() : nullptr; }

// Depth-first in pre-order, this view first and then the subviews back to front; the first match
// wins.
View* View::viewWithTag(int tag) const {
    if (tag_ == tag) return const_cast<View*>(this);
    for (auto& sub : subviews_)
        if (View* found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    setNeedsDisplay();
}

// --- hit testing and coordinates ---

View* View::hitTest(Point point, const Event* event) {
    // A view that refuses the point hides its whole subtree. Otherwise the frontmost subview that
    // takes the point wins, and failing that the view itself.
    if (refusesTouchAt(point, event)) return nullptr;
    if (View* hit = hitTestSubviews(point, event)) return hit;
    return this;
}

bool View::refusesTouchAt(Point point, const Event* event) const {
    // An alpha below 0.01 counts as invisible for touches.
    return hidden_ || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point, event);
}

// Scans from the frontmost subview down to index lowest, so Window can skip the views under the
// keyboard. Each point goes into the subview's bounds through the inverse of its toSuperview.
View* View::hitTestSubviews(Point point, const Event* event, size_t lowest) {
    for (size_t i = subviews_.size(); i-- > lowest;) {
        const auto sub = subviews_[i];
        const Point local = sub->toSuperview().inverted().apply(point);
        if (View* hit = sub->hitTest(local, event)) return hit;
    }
    return nullptr;
}

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

Point View::convertPointTo(Point point, const View* view) const {
    // Goes up to the root's coordinates, then down into the target; a null target leaves the point
    // in the root's coordinates.
    if (view == this) return point;
    for (const View* v = this; v->superview_; v = v->superview_) point = v->toSuperview().apply(point);
    return view ? view->convertPointFrom(point, nullptr) : point;
}

Point View::convertPointFrom(Point point, const View* view) const {
    if (view == this) return point;
    // Into the top's coordinates, then down to this view.
    const Point top = view ? view->convertPointTo(point, nullptr) : point;
    // The chain holds this view and each ancestor except the root; the inverses apply from the
    // root's child down to this view.
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    Point p = top;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->toSuperview().inverted().apply(p);
    return p;
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    // Only two opposite corners are converted, and min and abs order them. The result is exact
    // when the transforms keep axes aligned, including quarter turns.
    const Point a = convertPointTo(rect.origin(), view);
    const Point b = convertPointTo({rect.maxX(), rect.maxY()}, view);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    const Point a = convertPointFrom(rect.origin(), view);
    const Point b = convertPointFrom({rect.maxX(), rect.maxY()}, view);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// --- layout and drawing ---

void View::layoutIfNeeded() {
    // The flag drops before layoutSubviews, so a setNeedsLayout made during it stays set for the
    // next pass. The controller's hooks bracket the layout.
    if (needsLayout_) {
        needsLayout_ = false;
        if (owningController_) owningController_->viewWillLayoutSubviews();
        layoutSubviews();
        if (owningController_) owningController_->viewDidLayoutSubviews();
    }
    // The pending flag is cleared before the walk, so marks made during it are left for the next
    // call.
    if (!layoutPendingBelow_) return;
    layoutPendingBelow_ = false;
    // The subviews read in place, not copied (thousands of pins laid out already), each one laid
    // out held. A layout that changed this list may have moved one still to be laid out before
    // it: the reading starts again from the first, past those this walk has been into. Changes
    // deeper in the tree (a cell's layout making its own subviews) leave the list as it was.
    const uint64_t walk = ++layoutWalkCount;
    for (size_t i = 0; i < subviews_.size();) {
        View& sub = *subviews_[i];
        // The walk stamp keeps a restarted scan from laying out any subview twice. Example: if the
        // list changes while subview 3 lays out, i goes back to 0, and subviews 0 to 3 are skipped
        // by stamp or by having nothing pending.
        if (sub.layoutWalk_ == walk || (!sub.needsLayout_ && !sub.layoutPendingBelow_)) {
            ++i;
            continue;
        }
        sub.layoutWalk_ = walk;
        // held keeps the subview alive if its own layout takes it out of this list.
        const std::shared_ptr<View> held = subviews_[i];
        const uint64_t listed = subviewChanges_;
        held->layoutIfNeeded();
        i = subviewChanges_ == listed ? i + 1 : 0;
    }
}

void View::noteLayoutPending() {
    // Stops at the first ancestor already marked, since the ancestors above a marked view were
    // marked with it.
    for (View* up = superview_; up && !up->layoutPendingBelow_; up = up->superview_) up->layoutPendingBelow_ = true;
}

void View::sizeToFit() {
    // The fit is asked for with the current size; the frame keeps its origin.
    const Size s = sizeThatFits(bounds().size());
    const Rect f = frame();
    setFrame({f.x, f.y, s.width, s.height});
}

void View::changed() const {
    // The parent's records mark this view outdated; the screen counts as changed only while the
    // view is in a window.
    if (superview_ && superview_->subviewRecords_) superview_->subviewRecords_->outdated(*this);
    if (window()) markScreenChanged();
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    changed();
}

// The base view draws nothing.
void View::draw(Context&, const Rect&) {}

// --- gestures and responders ---

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recogniser on another view is taken off it first.
    if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
    // Adding a recogniser that is already attached here does nothing.
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizer->setView(this);
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    (*it)->setView(nullptr);
    recognizers_.erase(it);
}

// The owning controller answers before the superview.
Responder* View::nextResponder() const {
    if (owningController_) return owningController_;
    return superview_;
}

// --- animations ---

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    auto& loop = foundation::RunLoop::current();
    // With animations off or a duration of zero or less, the changes apply at once, and the
    // completion is posted to the run loop with true after the delay, clamped at 0.
    if (!animator::animationsEnabled() || duration <= 0) {
        if (changes) changes();
        if (completion) loop.postDelayed(std::max(0.0, delay), [c = std::move(completion)] { c(true); });
        return;
    }
    TimingFunction timing = TimingFunction::EaseInEaseOut;
    // The curve is read from bits 16 and 17 of the options; any value there not matched below
    // keeps ease-in-ease-out.
    switch (options & (3u << 16)) {
        case AnimationOptionCurveEaseIn: timing = TimingFunction::EaseIn; break;
        case AnimationOptionCurveEaseOut: timing = TimingFunction::EaseOut; break;
        case AnimationOptionCurveLinear: timing = TimingFunction::Linear; break;
        default: break;
    }
    // Animations started by the changes join this group; its completion takes the caller's.
    auto group = std::make_shared<animator::Transaction::Group>();
    group->completion = std::move(completion);
    animator::pushTransaction({duration, delay, timing, (options & AnimationOptionBeginFromCurrentState) != 0, group});
    if (changes) changes();
    animator::popTransaction();
    // The group is marked closed only after popTransaction, once the changes have run.
    group->closed = true;
    if (group->pending == 0) {
        // Nothing animatable changed: finish when the animation would have.
        loop.postDelayed(delay + duration, [group] {
            // pending is raised first so the single animationEnded call has one animation to
            // account for.
            ++group->pending;
            group->animationEnded(true);
        });
    }
}

// No delay and no options.
void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOptionNone, changes, std::move(completion));
}

void View::transition(View& view, double duration, unsigned options, const std::function<void()>& changes,
                      std::function<void(bool)> completion) {
    (void)options;
    // The options are ignored, and the changes apply at once without animation; only the fade
    // below moves.
    performWithoutAnimation(changes);
    if (!animator::animationsEnabled() || duration <= 0) {
        if (completion) foundation::RunLoop::current().post([c = std::move(completion)] { c(true); });
        return;
    }
    // The new picture fades in over the old place.
    auto fade = std::make_shared<BasicAnimation>();
    fade->keyPath = "opacity";
    fade->fromValue = 0.0;
    // The fade runs from 0 to the view's alpha after the changes, under the layer key
    // "transition".
    fade->toValue = view.alpha();
    fade->duration = duration;
    fade->timing = TimingFunction::EaseInEaseOut;
    if (completion) fade->completion = std::move(completion);
    view.layer().addAnimation(fade, "transition");
}

void View::setAnimationsEnabled(bool enabled) { animator::setAnimationsEnabled(enabled); }
bool View::areAnimationsEnabled() { return animator::animationsEnabled(); }

// The previous setting comes back afterwards, so nested calls leave it as they found it.
void View::performWithoutAnimation(const std::function<void()>& changes) {
    const bool was = animator::animationsEnabled();
    animator::setAnimationsEnabled(false);
    if (changes) changes();
    // Restored even when animations were already off, so the call changes nothing outside itself.
    animator::setAnimationsEnabled(was);
}

}  // namespace ui
