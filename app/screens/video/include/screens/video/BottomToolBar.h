// The control bar along the bottom of the video player: play/pause and zoom buttons, the
// progress slider and the two time labels. It keeps no playback state beyond its two buttons'
// selected states; it tells the player view through notifications and its delegate.
#pragma once

#include <foundation/NotificationCenter.h>

#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Slider.h"
#include "ui/View.h"

namespace screens::video {

// Receives the slider's actions, the slider as sender.
class BottomToolBarDelegate {
public:
    virtual ~BottomToolBarDelegate() = default;
    virtual void beginScrubbing(ui::Slider& sender) = 0;
    virtual void scrub(ui::Slider& sender) = 0;
    virtual void endScrubbing(ui::Slider& sender) = 0;
};

// Notifications of the bar (no object unless given).
inline constexpr const char* kVideoViewPlayNotification = "kVideoViewPlay";           // every play/pause tap, first
inline constexpr const char* kLiveTextChangeNotification = "kLiveTextChange";         // "1" paused, "0" playing
inline constexpr const char* kControllerVideoFrameChangeNotification = "controllerVideoFrameChange";  // "1" / "0"
inline constexpr const char* kVideoViewFrameChangeNotification = "kVideoViewFrameChange";  // every zoom tap, last
inline constexpr const char* kStopVideoFromOtherviewNotification = "kStopVideoFromOtherview";  // observed: stopPlay

// Its controls and labels are found by tag. The delegate is held weakly. It posts its
// notifications with itself as their sender: the player view listens to its own bar only. Main
// thread only.
class BottomToolBar : public ui::View {
public:
    static constexpr int kPlayButtonTag = 1001;
    static constexpr int kZoomButtonTag = 1002;
    static constexpr int kSliderTag = 10;
    static constexpr int kLeftLabelTag = 11;    // elapsed time
    static constexpr int kRightLabelTag = 12;   // remaining or total time

    // Builds the bar (`initWithFrame:andDelegate:`).
    static std::shared_ptr<BottomToolBar> make(const ui::Rect& frame, std::weak_ptr<BottomToolBarDelegate> delegate);
    explicit BottomToolBar(const ui::Rect& frame) : ui::View(frame) {}

    ui::Slider* getSlider() const;
    // Set the label's text when the label is there.
    void setLeftText(const std::string& text);
    void setRightText(const std::string& text);
    // The play/pause button is not selected: the video plays.
    bool isPlay() const;
    // The zoom button is not selected: normal, embedded size.
    bool isZoomIn() const;
    // Sends the play/pause button's touch-up-inside actions, as a tap would.
    void stopPlay();
    // The play/pause button takes its paused look (when it has not already), without a tap.
    void showPaused();

    void leftClick(ui::Button& button);
    void rightClick(ui::Button& button);

private:
    void build(std::weak_ptr<BottomToolBarDelegate> delegate);
    ui::Button* button(int tag) const;
    void showPausedLook(ui::Button& button, bool paused);
    void post(const char* name, const char* object = nullptr);

    foundation::ObserverToken stopObserver_;
};

}  // namespace screens::video
