// Views: a rectangle in its superview with subviews, appearance, layout,
// drawing, hit testing, touches and gesture recognisers. The base of every
// control and screen element.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"
#include "ui/Responder.h"

namespace ui {

class Context;
class GestureRecognizer;
class Image;
class SubviewRecords;
class ViewController;
class Window;

enum class ContentMode {
    ScaleToFill = 0, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

// Autoresizing bits, combined with |.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1,
    AutoresizingFlexibleWidth = 2,
    AutoresizingFlexibleRightMargin = 4,
    AutoresizingFlexibleTopMargin = 8,
    AutoresizingFlexibleHeight = 16,
    AutoresizingFlexibleBottomMargin = 32,
};

// Owned through std::shared_ptr: a superview owns its subviews, a controller
// its view. Main thread only. Removing a view from its superview while it
// handles a touch is safe: callers hold a shared_ptr for the call.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // A plain view (subclasses: std::make_shared<Label>(frame) and so on).
    static std::shared_ptr<View> make(const Rect& frame = {}) { return std::make_shared<View>(frame); }

    // Geometry. The frame is derived from centre, bounds size and transform.
    Rect frame() const { return layer_.frame(); }
    void setFrame(const Rect& frame);
    Rect bounds() const { return layer_.bounds(); }
    void setBounds(const Rect& bounds);
    Point center() const { return layer_.position(); }
    void setCenter(Point center);
    AffineTransform transform() const { return layer_.affineTransform(); }
    void setTransform(const AffineTransform& t);

    // Tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;  // true for the view itself
    // Changes of any view's list of subviews, ever: one that walks a list in place (no copy of
    // thousands of pins) knows by it when a call out of the walk changed the tree.
    static uint64_t treeChanges();
    // Takes the focus from the view, or the text input in it, that holds it (UIView's endEditing):
    // true when nothing in it holds the focus afterwards.
    bool endEditing();
    // The window this view is in, or nullptr.
    virtual Window* window() const;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag) const;
    template <class T>
    T* viewWithTagAs(int tag) const { return dynamic_cast<T*>(viewWithTag(tag)); }

    // Appearance.
    double alpha() const { return layer_.opacity(); }
    void setAlpha(double alpha) { layer_.setOpacity(alpha); }
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    std::optional<Color> backgroundColor() const { return layer_.backgroundColor(); }
    void setBackgroundColor(std::optional<Color> color) { layer_.setBackgroundColor(color); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; setNeedsDisplay(); }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // Interaction.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    // `point` in this view's coordinates. The deepest visible, interactive view
    // under it, or nullptr.
    virtual View* hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Coordinates: `view` nullptr means the window (the topmost superview).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // Layout.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    void setNeedsLayout() {
        needsLayout_ = true;
        noteLayoutPending();
        changed();
    }
    bool needsLayout() const { return needsLayout_; }
    // Runs layoutSubviews here and below where it is pending. Only the branches where a layout is
    // pending are walked: a view with thousands of pins laid out already is not walked into.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { (void)size; return bounds().size(); }
    void sizeToFit();

    // Drawing. draw() paints the view's own content in its bounds' coordinates,
    // over the background colour and under the subviews.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    virtual void draw(Context& context, const Rect& rect);
    // The image the view's drawing is, when draw() does nothing but draw it over the bounds with
    // Context::drawImageOnWholePixels; else null. The compositor then knows which pixels it hides
    // and skips such views wholly under others. A subclass that draws more returns null; one whose
    // answer changes calls setNeedsDisplay (the compositor reads it again only after a change).
    virtual const Image* wholePixelImage() const { return nullptr; }
    // Where in its bounds (in their coordinates) draw() may paint, when it paints in a part of them
    // only; none: anywhere in them. A translucent view is composed through a picture of what its
    // drawing reaches, not of the whole screen under it.
    virtual std::optional<Rect> drawingExtent() const { return std::nullopt; }

    // Gestures.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Asked for each touch's view before a recogniser that sees the touch
    // begins; false keeps the gesture from starting.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { (void)recognizer; return true; }

    // Text this view shows, for finding it by text (empty for most views).
    virtual std::string displayedText() const { return {}; }

    // The controller whose root view this is, or nullptr.
    ViewController* owningViewController() const { return owningController_; }
    Responder* nextResponder() const override;

    // Hooks around tree changes.
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    // Animations. Animatable changes made inside `changes` (frame, bounds,
    // centre, transform, alpha, background colour) run from their old to their
    // new value over `duration` seconds on the clock; the model holds the new
    // value at once. `completion` is called once, at the end (true) or when an
    // animation was replaced before (false). With animations disabled or a zero
    // duration the completion is called on the next turn of the run loop. The
    // animated layers keep the completion until then: capture views weakly.
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    // Changes made in `changes` show at once; the view's old picture fades
    // into the new one for cross-dissolve (other transitions also fade).
    static void transition(View& view, double duration, unsigned options, const std::function<void()>& changes,
                           std::function<void(bool)> completion = {});
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Runs `changes` with animations off.
    static void performWithoutAnimation(const std::function<void()>& changes);

protected:
    // For subclasses that size their content: called after the bounds size changed.
    virtual void boundsSizeDidChange(Size oldSize);
    // A hidden, non-interactive or transparent view, or a point outside it: neither the view nor
    // anything in it takes a touch at `point` (this view's coordinates).
    bool refusesTouchAt(Point point, const Event* event) const;
    // The deepest view under `point` among the subviews from index `lowest` up, topmost first;
    // nullptr when none takes it.
    View* hitTestSubviews(Point point, const Event* event, size_t lowest = 0);

private:
    friend class ViewController;
    friend class Layer;
    friend class SubviewRecords;
    // Marks the screen changed when this view is in a window, and tells its superview's records.
    void changed() const;
    // Its list of subviews changed.
    void subviewsChanged();
    friend class Window;
    void attach(std::shared_ptr<View> view, size_t index);
    // The superviews up from this view learn that a layout is pending at or below it.
    void noteLayoutPending();
    void detachSubview(const View* view);
    void sendWillMoveToWindow(Window* newWindow);
    void sendDidMoveToWindow();
    void resizeSubviews(Size oldSize);
    AffineTransform toSuperview() const;

    Layer layer_;
    View* superview_ = nullptr;
    ViewController* owningController_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    // What the compositor read of the subviews, when it keeps that (markers among them).
    std::unique_ptr<SubviewRecords> subviewRecords_;
    // Where this view's record was in its superview's records when last read.
    mutable size_t recordIndex_ = 0;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    int tag_ = 0;
    bool hidden_ = false;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    // A layout is pending in a subview or below it; its superviews up to the top know it too.
    bool layoutPendingBelow_ = false;
    // The layout walk of its superview that last went into it: a walk goes into each view once.
    uint64_t layoutWalk_ = 0;
    // Changes of its own list of subviews (added, taken away, moved): a layout walk reads the
    // list again only after one.
    uint64_t subviewChanges_ = 0;
    bool needsDisplay_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
};

}  // namespace ui
