/*
 * Blends animation values. interpolate mixes two values of the same kind component by component,
 * and a keyframe animation finds the two keyframes around a progress and blends between them.
 */
#include "ui/Animation.h"

#include <algorithm>

namespace ui {
namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

struct Blend {
    double t;
    AnimationValue operator()(double a, double b) const { return lerp(a, b, t); }
    AnimationValue operator()(Point a, Point b) const { return Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
    AnimationValue operator()(const Rect& a, const Rect& b) const {
        return Rect{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
    }
    AnimationValue operator()(const AffineTransform& a, const AffineTransform& b) const {
        return AffineTransform{lerp(a.a, b.a, t), lerp(a.b, b.b, t),   lerp(a.c, b.c, t),
                               lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
    }
    AnimationValue operator()(const Color& a, const Color& b) const {
        return Color::withRGB(lerp(a.red(), b.red(), t), lerp(a.green(), b.green(), t), lerp(a.blue(), b.blue(), t),
                              lerp(a.alpha(), b.alpha(), t));
    }
    // Any other pair, such as two different kinds, keeps `from` until t reaches 1.
    template <class A, class B>
    AnimationValue operator()(const A& a, const B&) const { return a; }
};

}  // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
    // At or past either end the endpoint itself is returned, so no blend runs outside 0 to 1.
    if (t <= 0) return from;
    if (t >= 1) return to;
    return std::visit(Blend{t}, from, to);
}

AnimationValue BasicAnimation::valueAt(double progress) const { return interpolate(fromValue, toValue, progress); }

AnimationValue KeyframeAnimation::valueAt(double progress) const {
    // With no keyframes the value is 0.0.
    if (values.empty()) return 0.0;
    const size_t n = values.size();
    auto timeOf = [&](size_t i) {
        // Key times count only when there is one per value; otherwise they are even: three values
        // sit at 0, 0.5 and 1.
        if (keyTimes.size() == n) return keyTimes[i];
        return n == 1 ? 0.0 : double(i) / double(n - 1);
    };
    if (progress <= timeOf(0)) return values.front();
    for (size_t i = 1; i < n; ++i) {
        const double t0 = timeOf(i - 1), t1 = timeOf(i);
        if (progress > t1) continue;
        // With times 0, 0.5 and 1, progress 0.75 stops at i = 2 and blends halfway: (0.75 - 0.5) /
        // 0.5 = 0.5. When two times are equal, the value jumps straight to values[i].
        return interpolate(values[i - 1], values[i], t1 > t0 ? (progress - t0) / (t1 - t0) : 1);
    }
    // A progress past the last time holds the last value.
    return values.back();
}

}  // namespace ui
