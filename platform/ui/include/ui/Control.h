// Controls: views that track a touch and send target-action events.
#pragma once

#include <functional>
#include <vector>

#include "ui/View.h"

namespace ui {

// Bits of one mask: a target's events and the argument of sendActionsForControlEvents are unions
// of these. Touch events use bits 0 to 8, the value change bit 12 and editing bits 16 to 19.
enum ControlEvents : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    // Covers bits 0 to 11, so it takes in every touch event above but not ValueChanged or the
    // editing events; AllEvents sets all 32 bits.
    ControlEventAllTouchEvents = 0x0FFFu,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

// Flags combined into one unsigned: highlighted and selected together are 1 | 4 = 5. Normal is no
// flag at all, and Button keys its per-state titles, colours and images by such combined values.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// Declared ahead so ControlAction can take the sender before the class is defined.
class Control;
using ControlAction = std::function<void(Control& sender)>;

// A touch that leaves the control by more than 70 points counts as outside.
// Taps recognised by recognisers of superviews do not take the control's touches.
class Control : public View {
public:
    using View::View;

    // Actions run in the order added, for each event in `events`.
    void addTarget(ControlAction action, unsigned events);
    void removeAllTargets() { targets_.clear(); }
    void sendActionsForControlEvents(unsigned events);
    bool hasActionsFor(unsigned events) const;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontal_; }
    // Changing either alignment marks the control for layout, so a subclass such as Button places
    // its content again in its next layoutSubviews.
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { horizontal_ = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return vertical_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vertical_ = a; setNeedsLayout(); }
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    View* hitTest(Point point, const Event* event) override;

protected:
    // Tracking hooks for subclasses (sliders); return false to stop tracking.
    virtual bool beginTracking(const Touch& touch) { (void)touch; return true; }
    // Like beginTracking, the default never stops tracking; the end and cancel hooks below do
    // nothing unless a subclass overrides them.
    virtual bool continueTracking(const Touch& touch) { (void)touch; return true; }
    virtual void endTracking(const Touch& touch) { (void)touch; }
    virtual void cancelTracking() {}

private:
    bool isNear(const Touch& touch) const;
    // One registration: the action and the event mask it was added for; targets_ keeps them in the
    // order they were added.
    struct Target {
        ControlAction action;
        unsigned events;
    };
    std::vector<Target> targets_;
    ContentHorizontalAlignment horizontal_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vertical_ = ContentVerticalAlignment::Center;
    // A new control starts enabled, with neither the selected nor the highlighted flag set.
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};

}  // namespace ui
