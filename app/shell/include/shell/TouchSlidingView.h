// The transparent cover laid over the top screen while it is moved aside:
// a tap on it resets the top screen, a pan on it slides it further.
#pragma once

#include <memory>

#include "ui/Gestures.h"
#include "ui/View.h"

namespace shell {

// What the cover reports to; the sliding container answers it.
class TouchSlidingViewDelegate {
public:
    virtual ~TouchSlidingViewDelegate() = default;
    virtual void slidingViewTouch() = 0;
    virtual void updateTopViewHorizontalCenterWithRecognizer(ui::PanGestureRecognizer& recognizer) = 0;
};

// Main thread only. Owned by the sliding container; the delegate is not owned.
class TouchSlidingView : public ui::View {
public:
    explicit TouchSlidingView(const ui::Rect& frame = {});

    std::shared_ptr<TouchSlidingViewDelegate> touchDelegate() const { return touchDelegate_.lock(); }
    void setTouchDelegate(std::weak_ptr<TouchSlidingViewDelegate> delegate) { touchDelegate_ = std::move(delegate); }

    // Touches stop here: nothing beneath the cover sees them.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    void tap();
    void pangeTouch(ui::PanGestureRecognizer& recognizer);

    std::weak_ptr<TouchSlidingViewDelegate> touchDelegate_;
};

}  // namespace shell
