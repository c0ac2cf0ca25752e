// The control bar's buttons, labels, notifications and slider actions.
#include <gtest/gtest.h>

#include <foundation/NotificationCenter.h>
#include <shell/ImageResources.h>

#include <memory>
#include <string>
#include <vector>

#include "screens/video/BottomToolBar.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace screens::video {
namespace {

// Every notification of the bar, in order, as "name" or "name object".
class NotificationLog {
public:
    // Subscribes to the four bar notifications with a null object, so posts from any sender are
    // logged. An entry is the notification constant's own value, plus " " and the user info when
    // that is a string. This is why the expectations read "kVideoViewPlay" or "kLiveTextChange 1".
    NotificationLog() {
        for (const char* name : {kVideoViewPlayNotification, kLiveTextChangeNotification,
                                 kControllerVideoFrameChangeNotification, kVideoViewFrameChangeNotification})
            tokens_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this, name](const foundation::Notification& n) {
                    entries.push_back(n.userInfo.isString() ? std::string(name) + " " + n.userInfo.string() : name);
                }));
    }
    std::vector<std::string> entries;

private:
    // The tokens returned by addObserver, kept for the log's lifetime next to the entries their
    // observers append to.
    std::vector<foundation::ObserverToken> tokens_;
};

// Records each scrubbing callback as one word, in call order, so a test can compare the whole
// sequence.
struct RecordingDelegate : BottomToolBarDelegate {
    void beginScrubbing(ui::Slider&) override { calls.push_back("begin"); }
    void scrub(ui::Slider&) override { calls.push_back("scrub"); }
    void endScrubbing(ui::Slider&) override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

class BottomToolBarTest : public ::testing::Test {
protected:
    // Image resources are added before the bar is built so its named button images resolve. The
    // log member already exists when the body runs, so the exact lists below also show that
    // building the bar posts none of the four logged names.
    BottomToolBarTest() {
        shell::addImageResources();
        bar_ = BottomToolBar::make({0, 400, 320, 40}, delegate_);
    }
    // The zoom test changes the shared status bar and current device. Restoring both here keeps
    // that state from reaching later tests.
    ~BottomToolBarTest() override {
        ui::Application::shared().setStatusBarHidden(false);
        ui::Device::setCurrent(ui::Device());
    }
    // The pointer from viewWithTagAs is dereferenced unchecked, so the tag must name a live Button
    // in the bar.
    ui::Button& button(int tag) { return *bar_->viewWithTagAs<ui::Button>(tag); }
    std::string text(int tag) { return bar_->viewWithTagAs<ui::Label>(tag)->text(); }
    // Compares the normal-state background image with the named image, which is how the tests read
    // the bar's play and zoom look.
    bool shows(int tag, const char* image) {
        return button(tag).backgroundImageForState(ui::ControlStateNormal) == ui::Image::named(image);
    }

    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<BottomToolBar> bar_;
    NotificationLog log_;
};

TEST_F(BottomToolBarTest, StartsPlayingInNormalSizeWithoutTimes) {
    // Both time labels hold the placeholder until a time is set.
    EXPECT_EQ(text(BottomToolBar::kLeftLabelTag), "--:--");
    EXPECT_EQ(text(BottomToolBar::kRightLabelTag), "--:--");
    EXPECT_TRUE(shows(BottomToolBar::kPlayButtonTag, "mp_pause"));
    EXPECT_TRUE(shows(BottomToolBar::kZoomButtonTag, "mp_zoomout"));
    EXPECT_TRUE(bar_->isPlay());
    EXPECT_TRUE(bar_->isZoomIn());
    ASSERT_TRUE(bar_->getSlider());
    // The frame is in the bar's coordinates. Being continuous, the slider fires scrub actions
    // during a drag, not only on release.
    EXPECT_EQ(bar_->getSlider()->frame(), (ui::Rect{100, 16, 120, 8}));
    EXPECT_TRUE(bar_->getSlider()->isContinuous());
}

// Each tap posts kVideoViewPlay with no string, then kLiveTextChange with "1" when pausing and "0"
// when resuming.
TEST_F(BottomToolBarTest, PlayPauseTapsAnnounceThemselvesFirstAndTheLookAfter) {
    button(BottomToolBar::kPlayButtonTag).sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(bar_->isPlay());
    EXPECT_TRUE(shows(BottomToolBar::kPlayButtonTag, "mp_play"));
    button(BottomToolBar::kPlayButtonTag).sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(bar_->isPlay());
    EXPECT_TRUE(shows(BottomToolBar::kPlayButtonTag, "mp_pause"));
    EXPECT_EQ(log_.entries, (std::vector<std::string>{"kVideoViewPlay", "kLiveTextChange 1", "kVideoViewPlay",
                                                      "kLiveTextChange 0"}));
}

// The bar's notifications carry the bar: each player listens to its own bar only.
TEST_F(BottomToolBarTest, ItsNotificationsComeFromTheBar) {
    // Registered with this bar as the object, so posts by the second bar, made with the same
    // delegate, are not counted.
    int fromBar = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kVideoViewPlayNotification, bar_.get(), [&](const foundation::Notification&) { ++fromBar; });
    auto other = BottomToolBar::make({0, 400, 320, 40}, delegate_);
    other->stopPlay();
    EXPECT_EQ(fromBar, 0);
    bar_->stopPlay();
    EXPECT_EQ(fromBar, 1);
}

// A screen laid over the player pauses it without a tap: the look only, no play/pause request.
TEST_F(BottomToolBarTest, ShowPausedTakesThePausedLookOnce) {
    // Changes the state and image and posts only kLiveTextChange "1". The second call posts
    // nothing because the bar is already paused.
    bar_->showPaused();
    EXPECT_FALSE(bar_->isPlay());
    EXPECT_TRUE(shows(BottomToolBar::kPlayButtonTag, "mp_play"));
    bar_->showPaused();
    EXPECT_EQ(log_.entries, std::vector<std::string>{"kLiveTextChange 1"});
    bar_->stopPlay();   // the next tap plays
    EXPECT_TRUE(bar_->isPlay());
}

// Each toggle posts two notifications: two stopPlay calls plus the posted stop notification make
// three toggles, six entries.
TEST_F(BottomToolBarTest, StopPlayRepeatsATapWhateverTheState) {
    bar_->stopPlay();
    EXPECT_FALSE(bar_->isPlay());
    bar_->stopPlay();   // on a paused bar it resumes
    EXPECT_TRUE(bar_->isPlay());
    // Posted with no object, yet the bar reacts. The bar is playing after the two stopPlay calls,
    // so this pauses it.
    foundation::NotificationCenter::defaultCenter().post(kStopVideoFromOtherviewNotification);
    EXPECT_FALSE(bar_->isPlay());
    EXPECT_EQ(log_.entries.size(), 6u);
}

// Entering full screen hides the status bar only when the device version is "7.0". Leaving shows
// it again for both versions. Each change posts controllerVideoFrameChange with "1" or "0", then
// kVideoViewFrameChange.
TEST_F(BottomToolBarTest, ZoomTapsAnnounceTheSizeThenTheChangeAndSetTheStatusBar) {
    struct Case {
        const char* version;
        bool hiddenInFullScreen;
    };
    for (const Case& c : {Case{"7.0", true}, Case{"6.1", false}}) {
        SCOPED_TRACE(c.version);
        ui::Device device;
        device.systemVersion = c.version;
        ui::Device::setCurrent(device);
        // Cleared so each version's iteration compares only its own four entries.
        log_.entries.clear();
        button(BottomToolBar::kZoomButtonTag).sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_FALSE(bar_->isZoomIn());
        EXPECT_TRUE(shows(BottomToolBar::kZoomButtonTag, "mp_zoomin"));
        EXPECT_EQ(ui::Application::shared().isStatusBarHidden(), c.hiddenInFullScreen);
        button(BottomToolBar::kZoomButtonTag).sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_TRUE(bar_->isZoomIn());
        EXPECT_TRUE(shows(BottomToolBar::kZoomButtonTag, "mp_zoomout"));
        EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
        EXPECT_EQ(log_.entries, (std::vector<std::string>{"controllerVideoFrameChange 1", "kVideoViewFrameChange",
                                                          "controllerVideoFrameChange 0", "kVideoViewFrameChange"}));
    }
}

TEST_F(BottomToolBarTest, TheSliderReportsToTheDelegateWhileItLives) {
    ui::Slider& slider = *bar_->getSlider();
    // TouchDown maps to begin; DragInside and ValueChanged map to scrub; both TouchUp events map
    // to end.
    slider.sendActionsForControlEvents(ui::ControlEventTouchDown);
    slider.sendActionsForControlEvents(ui::ControlEventTouchDragInside);
    slider.sendActionsForControlEvents(ui::ControlEventValueChanged);
    slider.sendActionsForControlEvents(ui::ControlEventTouchUpOutside);
    slider.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"begin", "scrub", "scrub", "end", "end"}));
    delegate_.reset();   // held weakly: a bar outliving its player view calls nobody
    // Nothing is checked after this: the event must simply reach no delegate.
    slider.sendActionsForControlEvents(ui::ControlEventTouchDown);
}

TEST_F(BottomToolBarTest, TimeTextsGoToTheirLabelsWhileTheyAreThere) {
    bar_->setLeftText("00:01");
    bar_->setRightText("00:04");
    EXPECT_EQ(text(BottomToolBar::kLeftLabelTag), "00:01");
    EXPECT_EQ(text(BottomToolBar::kRightLabelTag), "00:04");
    // With the left label gone, setLeftText finds no view for the tag and leaves the right label
    // as it was.
    bar_->viewWithTag(BottomToolBar::kLeftLabelTag)->removeFromSuperview();
    bar_->setLeftText("00:02");   // nothing to set
    EXPECT_EQ(text(BottomToolBar::kRightLabelTag), "00:04");
}

}  // namespace
}  // namespace screens::video
