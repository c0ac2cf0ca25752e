// The player view of the video screen: plays one HLS address, keeps the slider and the time texts
// in step with playback, turns into a rotated full-screen view and back, turns horizontal drags on
// the picture into seeks and vertical swipes at the sides into volume and brightness, locks
// seeking while timed metadata announces an advertisement, and announces the end of play.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <foundation/Value.h>

#include <media/MediaError.h>
#include <media/MetadataItem.h>
#include <media/Player.h>
#include <media/PlayerItem.h>
#include <media/URLAsset.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screens/video/BottomToolBar.h"
#include "screens/video/MyPlayerLayerView.h"
#include "screens/video/TopToolBar.h"
#include "ui/Gestures.h"
#include "ui/Label.h"

namespace screens::video {

// Notifications of the player view (no object unless given).
inline constexpr const char* kClearNotification = "clearnotification";                // observed: clearNotifiction
inline constexpr const char* kVideoPauseNotification = "videopausequelmo";            // observed: pause
inline constexpr const char* kReplaceNullNotification = "replaceNull";                // observed: replaceNull
inline constexpr const char* kOrientationChangeNotification = "kQuelmoVideoOrientationChange";  // observed
inline constexpr const char* kVideoEndNotification = "videoEnd";                      // posted at the end of play
inline constexpr const char* kToolBarHiddenOrShowNotification = "controllerVideoToolBarHiddenOrShow";  // "1" / "0"

// User defaults keys the view writes: its frame at creation (as "%f" texts), the full-screen flag
// and three flags that nothing decides by.
namespace video_defaults {
inline constexpr const char* kXFrame = "kVideoViewXFrame";
inline constexpr const char* kYFrame = "kVideoViewYFrame";
inline constexpr const char* kWFrame = "kVideoViewWFrame";
inline constexpr const char* kHFrame = "kVideoViewHFrame";
inline constexpr const char* kFullScreen = "sfkasdkfalsjdflsdlfkasdfasd";
inline constexpr const char* kEmbedded = "kskfaadkqerqe8923jkljdladal";
inline constexpr const char* kButtonsDisabled = "kkkxxxxwkkkkkdksdkdk";
inline constexpr const char* kNeverWritten = "kkkmmmmtet0adljafldjfaldfladlkald";
}  // namespace video_defaults

// The time text of `seconds`: "%02d:%02d", minutes not capped at 59.
std::string timeText(double seconds);

// Made with make(); owned by its superview. Main thread only. Replies of the asset's load and
// timers that come after the view is gone are dropped. It hears the control notifications of its
// own bar and the tear-down notifications its screen sends with the view as their sender, and
// sends its own ("videoEnd", "controllerVideoToolBarHiddenOrShow") as theirs, so players stacked
// in one navigation stack leave each other alone.
class VideoView : public ui::View, public BottomToolBarDelegate {
public:
    static constexpr const char* kAdvertisementText = "< Ad now playing, seeking is disabled on the movie controller... >";
    // The error of an asset whose tracks loaded but cannot be played.
    static constexpr const char* kUnplayableDomain = "StitchedStreamPlayer";

    // Builds the view (`initWithFrame:`).
    static std::shared_ptr<VideoView> make(const ui::Rect& frame);
    explicit VideoView(const ui::Rect& frame) : ui::View(frame) {}
    ~VideoView() override;

    // Starts playback of a stream address: an address without a scheme starts nothing.
    void playMoive(const std::string& address);
    void play();
    void pause();
    // Pauses for a screen laid over it: the bar shows the paused look, so an item that becomes
    // ready meanwhile waits too, and the next play tap resumes.
    void holdPlayback();
    void palyVideoview();
    void videoViewFramechange();
    void clearNotifiction();
    void phoneOriChange();

    // The control bar's slider actions.
    void beginScrubbing(ui::Slider& sender) override;
    void scrub(ui::Slider& sender) override;
    void endScrubbing(ui::Slider& sender) override;

    void syncScrubber();
    void changeLeftTextValue();
    void initScrubberTimer();
    void removePlayerTimeObserver();
    void enableScrubber();
    void disableScrubber();
    void sliderSyncToPlayerSeekableTimeRanges();
    void enablePlayerButtons();
    void disablePlayerButtons() {}
    void showPlayButton() {}
    void showStopButton() {}
    void syncPlayPauseButtons();

    void singleOne(ui::TapGestureRecognizer& recognizer);
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void change();

    // The player operations (VideoViewPlayer.cpp).
    // The item's duration when the player's current item is ready (zero without an item), else invalid.
    media::MediaTime playerItemDuration() const;
    bool isPlaying() const;
    void prepareToPlayAsset(const std::shared_ptr<media::URLAsset>& asset, const std::vector<std::string>& keys);
    void handleTimedMetadata(const media::MetadataItem& item);
    void updateAdList(const foundation::Value& list);
    void playerItemDidReachEnd();
    void assetFailedToPrepareForPlayback(const media::MediaError& error);
    void replaceNull();

    ui::Slider* movieTimeControl() const { return movieTimeControl_.get(); }
    const std::shared_ptr<MyPlayerLayerView>& playerLayerView() const { return playerLayerView_; }
    const std::shared_ptr<media::Player>& player() const { return player_; }
    const std::shared_ptr<media::PlayerItem>& playerItem() const { return playerItem_; }
    const std::shared_ptr<ui::Label>& isPlayingAdText() const { return isPlayingAdText_; }
    void setIsPlayingAdText(std::shared_ptr<ui::Label> label) { isPlayingAdText_ = std::move(label); }
    const std::string& playUrl() const { return playUrl_; }
    const std::shared_ptr<TopToolBar>& toptool() const { return toptool_; }
    const std::shared_ptr<BottomToolBar>& bottomBar() const { return bottomBar_; }

    // The frame keys of the user defaults hold the frame of the player that wrote them last.
    // Writes this player's frame at creation into them (at creation, and when its screen comes
    // back on top); true while they still hold it.
    void rememberFrame();
    bool ownsFrameKeys() const;
    // This player set the full-screen flag and has not left full screen.
    bool isFullScreen() const { return fullScreen_; }

private:
    void build();
    std::weak_ptr<VideoView> weakSelf() { return std::static_pointer_cast<VideoView>(shared_from_this()); }
    // Observes `name` from `sender` (anyone when null).
    void observe(const char* name, const void* sender, void (VideoView::*method)());
    // Posts `name` with this view as its sender.
    void announce(const char* name, const char* object = nullptr);
    void observeItem();
    void observePlayer();
    // Value changes of the item and the player, as their observations report them.
    void itemStatusChanged();
    void playerCurrentItemChanged();
    void timedMetadataChanged();
    void addTimeObserver(double interval);
    void scheduleTextRefresh();
    void setAdText(const std::string& text);

    std::shared_ptr<media::Player> player_;
    std::shared_ptr<media::PlayerItem> playerItem_;
    std::shared_ptr<MyPlayerLayerView> playerLayerView_;
    ui::Point beganPoint_;
    ui::Point currentPoint_;
    ui::Point endPoint_;
    std::shared_ptr<ui::Slider> movieTimeControl_;
    bool seekToZeroBeforePlay_ = false;
    float restoreAfterScrubbingRate_ = 0;
    media::TimeObserverToken timeObserver_;
    std::shared_ptr<ui::Label> isPlayingAdText_;
    foundation::Value adList_;
    std::string playUrl_;
    std::shared_ptr<TopToolBar> toptool_;
    std::shared_ptr<BottomToolBar> bottomBar_;
    ui::Rect createdFrame_;
    bool fullScreen_ = false;

    // The asset being loaded: the view owns it, so closing the view gives the load up.
    std::shared_ptr<media::URLAsset> asset_;
    std::map<std::string, foundation::ObserverToken> notifications_;   // by name
    foundation::ObserverToken itemStatus_;
    foundation::ObserverToken itemEnd_;
    foundation::ObserverToken playerCurrentItem_;
    foundation::ObserverToken playerTimedMetadata_;
    foundation::ObserverToken playerRate_;
    foundation::TaskToken textRefresh_;
};

}  // namespace screens::video
