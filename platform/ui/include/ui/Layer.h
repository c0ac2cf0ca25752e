// The drawn side of a view: geometry, opacity, corners, border, shadow and
// running animations. Every view owns exactly one; it is not a tree of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

namespace ui {

class View;

// What is drawn at a moment: the model with running animations applied.
struct LayerState {
    Point position;
    Rect bounds;
    double opacity = 1;
    AffineTransform transform;
    std::optional<Color> backgroundColor;
};

// Main thread only. Lives inside its view.
class Layer {
public:
    explicit Layer(View& owner) : owner_(owner) {}
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry (the view's centre and bounds); the anchor is the centre.
    Point position() const { return model_.position; }
    void setPosition(Point p);
    Rect bounds() const { return model_.bounds; }
    void setBounds(const Rect& r);
    Rect frame() const;
    AffineTransform affineTransform() const { return model_.transform; }
    void setAffineTransform(const AffineTransform& t);
    double opacity() const { return model_.opacity; }
    void setOpacity(double o);
    std::optional<Color> backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(std::optional<Color> c);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { set(cornerRadius_, r); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { set(borderWidth_, w); }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c) { set(borderColor_, c); }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { set(masksToBounds_, m); }

    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c) { set(shadowColor_, c); }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o) { set(shadowOpacity_, o); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { set(shadowOffset_, s); }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r) { set(shadowRadius_, r); }
    // A rectangle in the layer's own coordinates; empty means the bounds' shape.
    std::optional<Rect> shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<Rect> r) { set(shadowPath_, r); }
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool r) { set(shouldRasterize_, r); }

    // Adds an animation under a key (its key path when the key is empty); one
    // already under that key is replaced and told it did not finish. The
    // animation starts at the clock's current time.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // The state drawn now.
    LayerState presentation() const;

    View& view() const { return owner_; }

    // Called by the animator at and after an animation's end.
    struct Running {
        std::string key;
        std::shared_ptr<Animation> animation;
        double beginTime;
    };
    const std::vector<Running>& running() const { return running_; }
    void finishAnimationsDueBy(double now);

private:
    // Sets a drawn property that does not animate; a change marks the screen.
    template <class T>
    void set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        changed();
    }
    // The view's drawn state changed: as View::changed.
    void changed() const;
    // A change of an animatable key inside View::animate becomes an animation.
    void recordChange(const std::string& keyPath, AnimationValue from, AnimationValue to);

    View& owner_;
    LayerState model_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    bool masksToBounds_ = false;
    Color shadowColor_ = Color::blackColor();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    std::optional<Rect> shadowPath_;
    bool shouldRasterize_ = false;
    std::vector<Running> running_;
};

}  // namespace ui
