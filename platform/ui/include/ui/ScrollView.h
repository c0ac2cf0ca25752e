// A view that scrolls its content: offset, size and insets, dragging with
// deceleration on the clock, zooming, and the delegate calls around them.
#pragma once

#include <foundation/RunLoop.h>

#include <functional>
#include <memory>

#include "ui/Gestures.h"
#include "ui/View.h"

namespace ui {

class ScrollView;

// Every method is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* view, double scale) { (void)view, (void)scale; }
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
};

// The content offset is the bounds origin. A drag moves it with the finger
// (at half speed beyond the edges when bouncing); on release it coasts for
// a moment when the finger was moving and springs back inside the edges.
class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin(); }
    void setContentOffset(Point offset);
    // Animated moves take 0.3 s and end with scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    EdgeInsets contentInset() const { return contentInset_; }
    // At rest (no finger, no motion), an offset outside the new edges moves back inside them.
    void setContentInset(const EdgeInsets& insets);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) { indicatorInsets_ = insets; }
    void scrollRectToVisible(const Rect& rect, bool animated);

    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // The content moves (a finger, a fling, a bounce or an animated offset).
    bool isScrolling() const { return tracking_ || decelerating_ || motionTimer_.isValid(); }

    double zoomScale() const { return zoomScale_; }
    // Scales the zooming view about its top-left corner; a pinch also moves the offset so the
    // content under the fingers stays there.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double s) { minimumZoomScale_ = s; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double s) { maximumZoomScale_ = s; }
    bool isZooming() const { return zooming_; }

    PanGestureRecognizer& panGestureRecognizer() { return *pan_; }
    PinchGestureRecognizer& pinchGestureRecognizer() { return *pinch_; }

    // The offsets the content may rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

protected:
    // Subclasses (tables) react to every offset change here, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

private:
    void handlePan(PanGestureRecognizer& pan);
    void handlePinch(PinchGestureRecognizer& pinch);
    Point clamped(Point offset) const;
    Point rubberBanded(Point offset) const;
    void settle(Point velocity);
    void stopMotion();
    // Moves the offset to `target` over `duration` on a 60 Hz run-loop timer,
    // telling the delegate of every step; `done` runs at the end.
    void glide(Point target, double duration, std::function<void()> done);
    void glideStep();

    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    Point panStartOffset_;
    double pinchStartScale_ = 1;
    Point pinchAnchor_;   // where the fingers came down, in the zooming view's own coordinates
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    double zoomScale_ = 1;
    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    foundation::Timer motionTimer_;
    Point glideFrom_;
    Point glideTo_;
    double glideStart_ = 0;
    double glideDuration_ = 0;
    std::function<void()> glideDone_;
};

}  // namespace ui
