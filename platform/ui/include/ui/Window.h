// The window: the top of a view tree, holder of the root controller and the
// place where touches enter.
#pragma once

#include <map>
#include <memory>

#include "ui/View.h"
#include "ui/ViewController.h"

namespace ui {

// Owned by whoever made it (the application delegate); main thread only.
// Touches come from a host or the driver as numbered fingers in window points.
class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    Window* window() const override { return const_cast<Window*>(this); }

    ViewController* rootViewController() const { return root_.get(); }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    static Window* keyWindow();

    // Finger input in window coordinates. A finger that is already down is
    // moved by beginTouch; unknown fingers are ignored by the others.
    void beginTouch(int finger, Point location);
    void moveTouch(int finger, Point location);
    void endTouch(int finger, Point location);
    void cancelTouch(int finger);
    bool hasActiveTouches() const { return !fingers_.empty(); }

    // The on-screen keyboard, while it is up, lies over the window's subviews
    // but under its alerts and action sheets (as the phone keeps them in a
    // window of their own): the number of subviews under it, counted from the
    // bottom up to the first alert or sheet.
    size_t subviewsUnderKeyboard() const;
    // Over the keyboard, alerts and sheets take the touch; the rest of its area
    // keeps touches from the views under it.
    View* hitTest(Point point, const Event* event) override;

    // Every controller presented modally in this window, whoever presented it
    // (the root, a child screen, a screen of a presented stack), bottom first.
    std::vector<ViewController*> presentedControllers() const;

    // Turns the interface to the device's new orientation when the root
    // controller allows it: the root hears of it before and after, the window's
    // bounds swap sides between portrait and landscape, and the application's
    // orientation-change notification is posted. Returns whether it turned.
    bool rotateToInterfaceOrientation(InterfaceOrientation orientation, double duration = 0.3);
    InterfaceOrientation interfaceOrientation() const { return orientation_; }

private:
    void dispatch(TouchPhase phase, const std::shared_ptr<Touch>& touch);

    std::shared_ptr<ViewController> root_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    std::map<int, std::shared_ptr<Touch>> fingers_;
    // Touches whose view was cancelled by a recogniser.
    std::vector<std::weak_ptr<Touch>> cancelledForView_;
    double lastTapTime_ = -1;
    Point lastTapPoint_;
    int lastTapCount_ = 0;
};

}  // namespace ui
