// The player view's life cycle, full screen, taps and drags. The player operations are in
// VideoViewPlayer.cpp, the slider and time texts in VideoViewScrubber.cpp.
#include "screens/video/VideoView.h"

#include <foundation/Log.h>
#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>

#include <media/VolumeView.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace screens::video {
namespace {

// Used for the full-screen change in both directions and for the bar's fade on a tap.
constexpr double kFrameAnimationSeconds = 0.8;
// A horizontal move seeks once the finger is this far from where it came down; a vertical swipe
// must be longer than the other distance to change volume or brightness.
constexpr double kSeekDistance = 30;
constexpr float kSwipeDistance = 50;

foundation::UserDefaults& defaults() { return net::CommUtils::userDefaults(); }

// "%f" writes six decimals, so 320 is stored as "320.000000"; videoViewFramechange reads it back
// as a number.
std::string decimalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The player whose frame the frame keys hold: the defaults are the process's, and several players
// may stand in one navigation stack.
const VideoView* frameKeysOwner = nullptr;

bool isLandscape(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::LandscapeRight || o == ui::InterfaceOrientation::LandscapeLeft;
}

}  // namespace

// The seconds are truncated before splitting, so 125.9 gives "02:05" and 3725 gives "62:05".
std::string timeText(double seconds) {
    const auto whole = static_cast<long long>(std::trunc(seconds));
    const long long minutes = whole / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, whole - 60 * minutes);
    return text;
}

// build needs shared_from_this, so it runs only once the view is owned by a shared_ptr.
std::shared_ptr<VideoView> VideoView::make(const ui::Rect& frame) {
    auto view = std::make_shared<VideoView>(frame);
    view->build();
    return view;
}

VideoView::~VideoView() {
    if (player_ && timeObserver_) player_->removeTimeObserver(timeObserver_);
    // Cleared so that a later view at the same address is not taken to own the frame keys.
    if (frameKeysOwner == this) frameKeysOwner = nullptr;
}

// Tokens are kept by name: observing a name again replaces its earlier token, and erasing one ends
// that observation, as clearNotifiction relies on. The callback holds the view weakly and does
// nothing once it is gone.
void VideoView::observe(const char* name, const void* sender, void (VideoView::*method)()) {
    std::weak_ptr<VideoView> weak = weakSelf();
    notifications_[name] = foundation::NotificationCenter::defaultCenter().addObserver(
        name, sender, [weak, method](const foundation::Notification&) {
            if (auto self = weak.lock()) ((*self).*method)();
        });
}

void VideoView::announce(const char* name, const char* object) {
    foundation::NotificationCenter::defaultCenter().post(name, this, object ? foundation::Value(object) : foundation::Value());
}

// It stores the frame taken at creation, not the current one, so a call made in full screen still
// records the embedded frame.
void VideoView::rememberFrame() {
    namespace keys = video_defaults;
    defaults().set(keys::kXFrame, decimalText(createdFrame_.x));
    defaults().set(keys::kYFrame, decimalText(createdFrame_.y));
    defaults().set(keys::kWFrame, decimalText(createdFrame_.width));
    defaults().set(keys::kHFrame, decimalText(createdFrame_.height));
    frameKeysOwner = this;
}

bool VideoView::ownsFrameKeys() const { return frameKeysOwner == this; }

void VideoView::build() {
    namespace keys = video_defaults;
    const ui::Rect f = frame();
    createdFrame_ = f;
    // Only its own screen's tear-down and its own bar reach a player: another player may stand
    // in the same navigation stack.
    observe(kClearNotification, this, &VideoView::clearNotifiction);
    defaults().set(keys::kButtonsDisabled, "kkk");
    observe(kReplaceNullNotification, nullptr, &VideoView::replaceNull);
    defaults().remove(keys::kNeverWritten);
    defaults().set(keys::kEmbedded, "kk");
    observe(kOrientationChangeNotification, nullptr, &VideoView::phoneOriChange);
    rememberFrame();
    setBackgroundColor(ui::Color::blackColor());

    // The picture stops 44 points above the bottom while the 40-point bar starts 40 above it: with
    // a height of 240 the picture spans 0 to 196 and the bar 200 to 240.
    playerLayerView_ = std::make_shared<MyPlayerLayerView>(ui::Rect{0, 0, f.width, f.height - 44});
    playerLayerView_->setBackgroundColor(ui::Color::blackColor());
    playerLayerView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight |
                                          ui::AutoresizingFlexibleLeftMargin);
    addSubview(playerLayerView_);

    toptool_ = std::make_shared<TopToolBar>(ui::Rect{0, 0, f.width, 45});
    toptool_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    addSubview(toptool_);

    std::weak_ptr<VideoView> weak = weakSelf();
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->singleOne(static_cast<ui::TapGestureRecognizer&>(recognizer));
    });
    tap->setNumberOfTouchesRequired(1);
    tap->setNumberOfTapsRequired(1);
    addGestureRecognizer(tap);

    // The view passes itself, weakly, as the bar's delegate, so slider actions come back here.
    bottomBar_ = BottomToolBar::make({0, f.height - 40, f.width, 40}, weak);
    bottomBar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    bottomBar_->setAutoresizesSubviews(true);
    addSubview(bottomBar_);
    movieTimeControl_ = std::static_pointer_cast<ui::Slider>(bottomBar_->getSlider()->shared_from_this());
    // Naming this bar as the sender keeps other players' bars from toggling this one.
    observe(kVideoViewPlayNotification, bottomBar_.get(), &VideoView::palyVideoview);
    observe(kVideoViewFrameChangeNotification, bottomBar_.get(), &VideoView::videoViewFramechange);
}

void VideoView::playMoive(const std::string& address) {
    // The address and the pause observation are set even when the address is then refused.
    playUrl_ = address;
    observe(kVideoPauseNotification, this, &VideoView::pause);
    const auto url = foundation::Url::parse(address);
    // Empty text, text that does not parse and a relative address all return before any asset
    // exists.
    if (address.empty() || !url || !url->isAbsolute()) return;
    asset_ = media::URLAsset::withURL(*url);
    const std::vector<std::string> keys{media::kAssetKeyTracks, media::kAssetKeyPlayable};
    std::weak_ptr<VideoView> weak = weakSelf();
    // The load callback holds both the view and the asset weakly: if the view goes, the asset it
    // owns goes with it and the reply is dropped.
    std::weak_ptr<media::URLAsset> weakAsset = asset_;
    asset_->loadValuesAsynchronouslyForKeys(keys, [weak, weakAsset, keys] {
        // On the loading thread: only hand over to the main thread (none while the program ends).
        if (!foundation::RunLoop::hasMain()) return;
        foundation::RunLoop::main().post([weak, weakAsset, keys] {
            auto self = weak.lock();
            auto asset = weakAsset.lock();
            if (self && asset) self->prepareToPlayAsset(asset, keys);
        });
    });
}

void VideoView::play() {
    if (!player_) return;
    // When flagged, playback starts over from zero once and the flag clears.
    if (seekToZeroBeforePlay_) {
        seekToZeroBeforePlay_ = false;
        player_->seekToTime(media::MediaTime::zero());
    }
    player_->play();
    showStopButton();
}

void VideoView::pause() {
    if (player_) player_->pause();
    showPlayButton();
}

void VideoView::holdPlayback() {
    // The bar shows the paused look first: an item that becomes ready meanwhile then waits too.
    bottomBar_->showPaused();
    pause();
}

// The choice follows isPlaying, not the look of the bar's button.
void VideoView::palyVideoview() {
    if (isPlaying()) pause();
    else play();
}

// The tear-down, replace-null and pause observations stay, so the view can still be paused and
// cleared after this.
void VideoView::clearNotifiction() {
    // Only the control notifications stop; the item stays the player's current item, and with no
    // item held the one-second refresh ends at its next turn.
    for (const char* name : {kVideoViewPlayNotification, kVideoViewFrameChangeNotification, kOrientationChangeNotification})
        notifications_.erase(name);
    playerItem_.reset();
}

void VideoView::phoneOriChange() { foundation::log::debug("videoview frame change"); }

// Removes the buttons-disabled flag that build wrote, when it is still there.
void VideoView::enablePlayerButtons() {
    if (!defaults().objectForKey(video_defaults::kButtonsDisabled).isNull()) defaults().remove(video_defaults::kButtonsDisabled);
}

void VideoView::syncPlayPauseButtons() {
    if (isPlaying()) showStopButton();
    else showPlayButton();
}

// ---- full screen ----------------------------------------------------------------------------

void VideoView::videoViewFramechange() {
    namespace keys = video_defaults;
    ui::Application& application = ui::Application::shared();
    const ui::Rect screen = ui::Screen::main().bounds();
    std::weak_ptr<BottomToolBar> bar = bottomBar_;
    // The completion makes the bar take touches again; a bar already gone is skipped, and the
    // finished flag is ignored.
    const auto barAcceptsTouches = [bar](bool) {
        if (auto b = bar.lock()) b->setUserInteractionEnabled(true);
    };
    // The direction is decided by the full-screen key in the defaults, not by fullScreen_ or the
    // zoom button.
    if (defaults().objectForKey(keys::kFullScreen).isNull()) {
        if (ui::Device::current().systemVersionNumber() >= 7) application.setStatusBarHidden(true);
        announce(kToolBarHiddenOrShowNotification, "1");
        defaults().set(keys::kFullScreen, "kkk");
        fullScreen_ = true;
        ui::View::animate(kFrameAnimationSeconds, [&] {
            setTransform(ui::AffineTransform::identity());
            setTransform(ui::AffineTransform::makeRotation(std::numbers::pi / 2));
            setFrame({0, 0, screen.width, screen.height});
            // Rotated a quarter turn, the inner axes swap: on a 320 by 568 screen the picture
            // becomes 568 wide and 276 high, and the bar sits at y 280.
            playerLayerView_->setFrame({0, 0, screen.height, screen.width - 44});
            bottomBar_->setFrame({0, screen.width - 40, screen.height, 40});
        }, barAcceptsTouches);
        return;
    }
    defaults().remove(keys::kFullScreen);
    fullScreen_ = false;
    // Stored texts pass through float, so the frame comes back with float precision only.
    const auto stored = [](const char* key) { return static_cast<float>(defaults().objectForKey(key).doubleValue()); };
    const double x = stored(keys::kXFrame), y = stored(keys::kYFrame), w = stored(keys::kWFrame), h = stored(keys::kHFrame);
    defaults().remove(keys::kNeverWritten);
    defaults().set(keys::kEmbedded, "kk");
    announce(kToolBarHiddenOrShowNotification, "0");
    const ui::Window* window = this->window();
    // Without a window the view counts as portrait.
    const bool landscape = window && isLandscape(window->interfaceOrientation());
    ui::View::animate(kFrameAnimationSeconds, [&] {
        application.setStatusBarHidden(false);
        setTransform(ui::AffineTransform::identity());
        // In landscape the stored width and height swap: stored 0, 64, 320, 240 give a frame 240
        // wide and 320 high.
        setFrame(landscape ? ui::Rect{x, y, h, w} : ui::Rect{x, y, w, h});
        const ui::Rect now = frame();
        // The bar and picture follow the new frame with the same 40 and 44 offsets as build.
        bottomBar_->setFrame({0, now.height - 40, now.width, 40});
        playerLayerView_->setFrame({0, 0, now.width, now.height - 44});
    }, barAcceptsTouches);
}

// ---- touches --------------------------------------------------------------------------------

void VideoView::singleOne(ui::TapGestureRecognizer& recognizer) {
    // A tap lower than the bar's top edge belongs to the bar; the recognizer stops cancelling
    // touches so the bar's buttons and slider still get them.
    if (recognizer.locationInView(this).y > bottomBar_->frame().y) {
        // A tap on the bar: its own controls take the touches.
        recognizer.setCancelsTouchesInView(false);
        return;
    }
    ui::View::animate(kFrameAnimationSeconds, [this] {
        // A selected zoom button means full screen, where the picture grows by 40 while the bar is
        // hidden and shrinks back when it shows; embedded, only the bar's alpha changes.
        const bool fullScreen = !bottomBar_->isZoomIn();
        ui::Rect picture = playerLayerView_->frame();
        if (bottomBar_->alpha() != 1) {
            bottomBar_->setAlpha(1);
            if (fullScreen) picture.height -= 40;
        } else {
            bottomBar_->setAlpha(0);
            if (fullScreen) picture.height += 40;
        }
        playerLayerView_->setFrame(picture);
    });
}

void VideoView::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    // Only the first touch counts; its point is the start for both seeks and swipes.
    if (!touches.empty()) beganPoint_ = touches.front()->locationInView(this);
}

void VideoView::touchesMoved(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    currentPoint_ = touches.front()->locationInView(this);
    const double dx = currentPoint_.x - beganPoint_.x;
    const double d = playerItemDuration().seconds();
    // A duration that is not finite, as before the item is ready, makes the drag seek nothing.
    if ((dx > kSeekDistance || dx < -kSeekDistance) && std::isfinite(d) && player_) {
        // The start point stays: every further move this far away seeks again.
        const double target = player_->currentTime().seconds() + dx / kSeekDistance;
        player_->seekToTime(media::MediaTime::withSeconds(target, 1'000'000'000));
    }
}

void VideoView::touchesEnded(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    endPoint_ = touches.front()->locationInView(this);
    change();
}

void VideoView::change() {
    const double w = ui::Screen::main().bounds().width;
    const auto dy = static_cast<float>(endPoint_.y - beganPoint_.y);
    const double x = endPoint_.x;
    // The end point's position picks the control: the left third is volume, the right third
    // brightness, the middle neither.
    const bool swiped = dy > kSwipeDistance || dy < -kSwipeDistance;
    // An upward swipe (negative dy) raises the value; 4 screen widths span the whole range.
    if (x < w / 3 && swiped) {
        // A fresh volume view is made for each swipe, and only its first volume slider is driven;
        // touch-up-inside follows the unanimated setValue so the slider's own actions run.
        media::VolumeView volumeView;
        for (const auto& subview : volumeView.subviews()) {
            auto* slider = dynamic_cast<media::VolumeSlider*>(subview.get());
            if (!slider) continue;
            // On a 320-wide screen, a 160-point upward swipe (dy = -160) adds 0.125.
            slider->setValue(slider->value() + dy / (w * -4), false);
            slider->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
            break;
        }
    }
    if (x > 2 * w / 3 && swiped) {
        const auto brightness = static_cast<float>(ui::Screen::main().brightness());
        // Brightness moves by the same amount a volume swipe would.
        ui::Screen::setMainBrightness(brightness + dy / (w * -4));
    }
}

}  // namespace screens::video
