/*
 * Keeps a layer's model state and the animations running on it. Property setters update the model,
 * and when an animator transaction with a positive duration is open they also queue an animation
 * from the old value to the new one under the property's key path. presentation() overlays each
 * running animation's eased value on the model to give what is on screen, and
 * finishAnimationsDueBy drops the ones whose time is up and reports them as finished. Each
 * recorded animation adds one to its transaction group's pending count and reports to that group
 * when it ends, finished or not.
 */
#include "ui/Layer.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>

#include "ui/View.h"
#include "view/Animator.h"

namespace ui {
namespace {

double eased(TimingFunction f, double t) {
    switch (f) {
        case TimingFunction::EaseIn: return t * t;
        case TimingFunction::EaseOut: return t * (2 - t);
        case TimingFunction::EaseInEaseOut: return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case TimingFunction::Linear: break;
    }
    return t;
}

// Unknown key paths, and values of the wrong type for a key path, leave the state unchanged.
void apply(LayerState& s, const std::string& keyPath, const AnimationValue& v) {
    if (keyPath == "position") {
        if (auto* p = std::get_if<Point>(&v)) s.position = *p;
    } else if (keyPath == "position.x") {
        if (auto* d = std::get_if<double>(&v)) s.position.x = *d;
    } else if (keyPath == "position.y") {
        if (auto* d = std::get_if<double>(&v)) s.position.y = *d;
    } else if (keyPath == "bounds") {
        if (auto* r = std::get_if<Rect>(&v)) s.bounds = *r;
    } else if (keyPath == "opacity") {
        if (auto* d = std::get_if<double>(&v)) s.opacity = *d;
    } else if (keyPath == "transform") {
        if (auto* t = std::get_if<AffineTransform>(&v)) s.transform = *t;
    } else if (keyPath == "backgroundColor") {
        if (auto* c = std::get_if<Color>(&v)) s.backgroundColor = *c;
    }
}

}  // namespace

Layer::~Layer() {
    // A view that goes while it animates ends its animations unfinished. The completion may also
    // wait for other views of the same animate() block, so it is not dropped: it runs on the next
    // turn of the main loop, after this view is gone.
    if (running_.empty() || !foundation::RunLoop::hasMain()) return;
    for (Running& r : running_)
        if (auto completion = std::move(r.animation->completion))
            foundation::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
}

void Layer::changed() const { owner_.changed(); }

// The bounds are centred on the origin, transformed, then moved to the position. Example: bounds
// 100×40 at position (50,20) with the identity give (0,0,100,40).
Rect Layer::frame() const {
    const Rect& b = model_.bounds;
    const Rect local{-b.width / 2, -b.height / 2, b.width, b.height};
    return model_.transform.apply(local).offsetBy(model_.position.x, model_.position.y);
}

void Layer::setPosition(Point p) {
    // An unchanged value records no animation and sends no change notice; every setter here
    // follows this rule.
    if (p == model_.position) return;
    recordChange("position", model_.position, p);
    model_.position = p;
    changed();
}

void Layer::setBounds(const Rect& r) {
    if (r == model_.bounds) return;
    recordChange("bounds", model_.bounds, r);
    model_.bounds = r;
    changed();
}

void Layer::setAffineTransform(const AffineTransform& t) {
    if (t == model_.transform) return;
    recordChange("transform", model_.transform, t);
    model_.transform = t;
    changed();
}

void Layer::setOpacity(double o) {
    // The value is clamped before it is compared, so setting 1.5 on an opacity of 1 does nothing.
    o = std::clamp(o, 0.0, 1.0);
    if (o == model_.opacity) return;
    recordChange("opacity", model_.opacity, o);
    model_.opacity = o;
    changed();
}

void Layer::setBackgroundColor(std::optional<Color> c) {
    if (c == model_.backgroundColor) return;
    // Only a change between two colours animates; gaining or losing a colour shows at once.
    if (c && model_.backgroundColor) recordChange("backgroundColor", *model_.backgroundColor, *c);
    model_.backgroundColor = c;
    changed();
}

// Called before the model is updated, so from is the old model value.
void Layer::recordChange(const std::string& keyPath, AnimationValue from, AnimationValue to) {
    animator::Transaction* t = animator::currentTransaction();
    // Outside a transaction, with animations disabled, or with no duration, the change shows at
    // once.
    if (!t || !animator::animationsEnabled() || t->duration <= 0) return;
    if (t->beginFromCurrentState || animationForKey(keyPath)) {
        // Start from what is on screen, so a replaced animation does not jump.
        LayerState shown = presentation();
        // Only these key paths are rebased; a background colour is rebased only when one is
        // showing.
        if (keyPath == "position") from = shown.position;
        else if (keyPath == "bounds") from = shown.bounds;
        else if (keyPath == "opacity") from = shown.opacity;
        else if (keyPath == "transform") from = shown.transform;
        else if (keyPath == "backgroundColor" && shown.backgroundColor) from = *shown.backgroundColor;
    }
    auto a = std::make_shared<BasicAnimation>();
    a->keyPath = keyPath;
    a->fromValue = std::move(from);
    a->toValue = std::move(to);
    a->duration = t->duration;
    a->delay = t->delay;
    a->timing = t->timing;
    auto group = t->group;
    ++group->pending;
    a->completion = [group](bool finished) { group->animationEnded(finished); };
    // The key path is the key, so a new change to a property replaces the animation already
    // running on it.
    addAnimation(std::move(a), keyPath);
}

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key) {
    if (!animation) return;
    // An empty key falls back to the animation's key path.
    const std::string k = key.empty() ? animation->keyPath : key;
    // A replaced animation's completion runs with false before the new one is added.
    removeAnimation(k);
    const double begin = animator::now();
    running_.push_back({k, animation, begin});
    changed();
    // The owner is tracked until the animation's end time, counting its delay.
    animator::track(owner_, begin + animation->delay + animation->duration);
}

void Layer::removeAnimation(const std::string& key) {
    // Keys are unique because addAnimation removes any match first. The entry is erased before its
    // completion runs, so the completion may add animations again.
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.key == key; });
    if (it == running_.end()) return;
    auto animation = it->animation;
    running_.erase(it);
    changed();
    if (animation->completion) animation->completion(false);
}

void Layer::removeAllAnimations() {
    // Moving out and clearing leaves the list empty before the completions run, so they can add
    // new animations without disturbing this loop.
    auto all = std::move(running_);
    running_.clear();
    if (!all.empty()) changed();
    for (auto& r : all)
        if (r.animation->completion) r.animation->completion(false);
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (const Running& r : running_)
        if (r.key == key) return r.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const Running& r : running_) keys.push_back(r.key);
    return keys;
}

LayerState Layer::presentation() const {
    LayerState s = model_;
    if (running_.empty()) return s;
    const double now = animator::now();
    // Entries are applied in list order, so a later one for the same key path overrides an earlier
    // one.
    for (const Running& r : running_) {
        const Animation& a = *r.animation;
        const double start = r.beginTime + a.delay;
        if (now < start) {
            // A view animation shows its starting value while it waits for its delay.
            if (dynamic_cast<const BasicAnimation*>(&a)) apply(s, a.keyPath, a.valueAt(0));
            continue;
        }
        // A zero duration counts as done at once.
        const double progress = a.duration > 0 ? std::min(1.0, (now - start) / a.duration) : 1.0;
        if (progress >= 1) continue;  // ended: the model value shows
        apply(s, a.keyPath, a.valueAt(eased(a.timing, progress)));
    }
    return s;
}

// Animations end when their begin time, delay and duration are all reached. They are removed and
// the change is sent before the completions run with true, so the completions see the model state.
void Layer::finishAnimationsDueBy(double now) {
    std::vector<std::shared_ptr<Animation>> ended;
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->beginTime + it->animation->delay + it->animation->duration <= now) {
            ended.push_back(it->animation);
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
    if (!ended.empty()) changed();   // the model shows from now on
    for (auto& a : ended)
        if (a->completion) a->completion(true);
}

}  // namespace ui
