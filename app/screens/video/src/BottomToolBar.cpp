/*
 * Builds the bar's controls once and then finds them by tag, so the two buttons' selected states
 * are its only state. A play tap posts the play notification, then flips the button between its
 * pause and play looks and posts the live-text value. showPaused takes the paused look without the
 * play notification. A zoom tap flips that button, posts the frame-change value, then the view
 * frame-change notification. Slider touches go straight to the delegate, and each post carries the
 * bar as sender.
 */
#include "screens/video/BottomToolBar.h"

#include "ui/Application.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace screens::video {
namespace {

// The highlighted image is the normal name plus "_highlight", e.g. "mp_pause_highlight".
void setBackgrounds(ui::Button& button, const std::string& normal) {
    button.setBackgroundImage(ui::Image::named(normal), ui::ControlStateNormal);
    button.setBackgroundImage(ui::Image::named(normal + "_highlight"), ui::ControlStateHighlighted);
}

std::shared_ptr<ui::Label> timeLabel(const ui::Rect& frame, int tag) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::systemFont(12));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::whiteColor());
    label->setTag(tag);
    label->setText("--:--");
    return label;
}

}  // namespace

std::shared_ptr<BottomToolBar> BottomToolBar::make(const ui::Rect& frame, std::weak_ptr<BottomToolBarDelegate> delegate) {
    auto bar = std::make_shared<BottomToolBar>(frame);
    bar->build(std::move(delegate));
    return bar;
}

void BottomToolBar::build(std::weak_ptr<BottomToolBarDelegate> delegate) {
    const double w = frame().width, h = frame().height;
    // shared_from_this needs the bar already held by a shared_ptr, so build runs from make, not
    // from the constructor; every target captures only this weak pointer.
    std::weak_ptr<BottomToolBar> weak = std::static_pointer_cast<BottomToolBar>(shared_from_this());
    setBackgroundColor(ui::Color::clearColor());
    // The stop notification is heard from any sender, not only this bar's player.
    stopObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kStopVideoFromOtherviewNotification, nullptr, [weak](const foundation::Notification&) {
            if (auto self = weak.lock()) self->stopPlay();
        });

    auto background = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, h});
    background->setImage(ui::Image::named("mp_toolbar_background"));
    background->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    addSubview(background);

    auto play = std::make_shared<ui::Button>(ui::Rect{10, 5, 30, 30});
    setBackgrounds(*play, "mp_pause");
    // Not selected means playing, so a new bar shows the pause image and isPlay reads true.
    play->setSelected(false);
    play->addTarget([weak](ui::Control& sender) {
        if (auto self = weak.lock()) self->leftClick(static_cast<ui::Button&>(sender));
    }, ui::ControlEventTouchUpInside);
    play->setTag(kPlayButtonTag);
    addSubview(play);

    auto zoom = std::make_shared<ui::Button>(ui::Rect{w - 40, 5, 30, 30});
    setBackgrounds(*zoom, "mp_zoomout");
    zoom->addTarget([weak](ui::Control& sender) {
        if (auto self = weak.lock()) self->rightClick(static_cast<ui::Button&>(sender));
    }, ui::ControlEventTouchUpInside);
    zoom->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
    zoom->setTag(kZoomButtonTag);
    addSubview(zoom);

    // The slider spans the gap between the time labels: at width 320 it runs from x 100 to 220.
    auto slider = std::make_shared<ui::Slider>(ui::Rect{100, 16, w - 200, 8});
    slider->setBackgroundColor(ui::Color::clearColor());
    slider->setTag(kSliderTag);
    slider->setThumbImage(ui::Image::named("mp_progress_knob"), ui::ControlStateNormal);
    slider->setMaximumTrackImage(ui::Image::named("mp_progress_downloaded"), ui::ControlStateNormal);
    slider->setMinimumTrackImage(ui::Image::named("mp_progress_playing"), ui::ControlStateNormal);
    slider->setMinimumTrackImage(ui::Image::named("mp_progress_playing"), ui::ControlStateHighlighted);
    slider->setContinuous(true);
    using Action = void (BottomToolBarDelegate::*)(ui::Slider&);
    // Forwards to one delegate method through a member pointer, dropping the action once the
    // delegate is gone; the cast holds because only the slider gets these targets.
    const auto toDelegate = [delegate](Action action) {
        return [delegate, action](ui::Control& sender) {
            if (auto d = delegate.lock()) ((*d).*action)(static_cast<ui::Slider&>(sender));
        };
    };
    slider->addTarget(toDelegate(&BottomToolBarDelegate::beginScrubbing), ui::ControlEventTouchDown);
    slider->addTarget(toDelegate(&BottomToolBarDelegate::scrub),
                      ui::ControlEventTouchDragInside | ui::ControlEventValueChanged);
    // Lifting inside or outside both end the scrub, so a drag that leaves the slider still ends
    // it.
    slider->addTarget(toDelegate(&BottomToolBarDelegate::endScrubbing),
                      ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside);
    addSubview(slider);

    // The left label ends at x 90, right-aligned against the slider; the right one ends at w - 40,
    // where the zoom button starts.
    auto left = timeLabel({45, 10, 45, 25}, kLeftLabelTag);
    left->setTextAlignment(ui::TextAlignment::Right);
    addSubview(left);
    auto right = timeLabel({w - 90, 10, 50, 25}, kRightLabelTag);
    right->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    addSubview(right);
}

ui::Button* BottomToolBar::button(int tag) const { return viewWithTagAs<ui::Button>(tag); }

ui::Slider* BottomToolBar::getSlider() const { return viewWithTagAs<ui::Slider>(kSliderTag); }

void BottomToolBar::setLeftText(const std::string& text) {
    if (auto* label = viewWithTagAs<ui::Label>(kLeftLabelTag)) label->setText(text);
}

void BottomToolBar::setRightText(const std::string& text) {
    if (auto* label = viewWithTagAs<ui::Label>(kRightLabelTag)) label->setText(text);
}

bool BottomToolBar::isPlay() const {
    const ui::Button* play = button(kPlayButtonTag);
    return !play || !play->isSelected();
}

bool BottomToolBar::isZoomIn() const {
    const ui::Button* zoom = button(kZoomButtonTag);
    return !zoom || !zoom->isSelected();
}

// Runs leftClick as a tap does, so it posts the play notification and flips the button whatever
// its look.
void BottomToolBar::stopPlay() {
    if (ui::Button* play = button(kPlayButtonTag)) play->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void BottomToolBar::post(const char* name, const char* object) {
    foundation::NotificationCenter::defaultCenter().post(name, this, object ? foundation::Value(object) : foundation::Value());
}

// From playing (not selected) the button turns selected, shows "mp_play" and posts "1"; the play
// notification has already gone out before the look changes.
void BottomToolBar::leftClick(ui::Button& button) {
    post(kVideoViewPlayNotification);
    showPausedLook(button, !button.isSelected());
}

void BottomToolBar::showPaused() {
    // Only an unselected button changes, so no second "1" is posted, and without the play
    // notification the player is not toggled.
    if (ui::Button* play = button(kPlayButtonTag); play && !play->isSelected()) showPausedLook(*play, true);
}

void BottomToolBar::showPausedLook(ui::Button& button, bool paused) {
    button.setSelected(paused);
    setBackgrounds(button, paused ? "mp_play" : "mp_pause");
    post(kLiveTextChangeNotification, paused ? "1" : "0");
}

// Selected means full screen. Leaving shows the status bar on any system version; entering hides
// it only from version 7 on. The view frame-change notification comes last, after the state and
// the "1"/"0" value.
void BottomToolBar::rightClick(ui::Button& button) {
    ui::Application& application = ui::Application::shared();
    if (button.isSelected()) {
        button.setSelected(false);
        setBackgrounds(button, "mp_zoomout");
        post(kControllerVideoFrameChangeNotification, "0");
        application.setStatusBarHidden(false);
    } else {
        button.setSelected(true);
        post(kControllerVideoFrameChangeNotification, "1");
        setBackgrounds(button, "mp_zoomin");
        if (ui::Device::current().systemVersionNumber() >= 7) application.setStatusBarHidden(true);
    }
    post(kVideoViewFrameChangeNotification);
}

}  // namespace screens::video
