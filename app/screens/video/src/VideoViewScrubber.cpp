// The player view's slider and time texts: kept in step with playback by a periodic time
// observer and a one-second refresh, and moved by the user's scrubbing.
#include "screens/video/VideoView.h"

#include <cfloat>
#include <cmath>

namespace screens::video {
namespace {

// Timescale for MediaTime values, so intervals and seek targets keep nanosecond precision.
constexpr int32_t kNanoseconds = 1'000'000'000;
constexpr double kTextRefreshSeconds = 1.0;
// The observer of a live stream, and of a slider without width.
constexpr double kFallbackInterval = 0.1;

}  // namespace

// Maps the current time onto the slider range: with min 0, max 1, t 30 and d 120 the value is
// 0.25. An invalid duration only resets the minimum; an infinite or zero one leaves slider and
// text alone.
void VideoView::syncScrubber() {
    const media::MediaTime duration = playerItemDuration();
    if (!duration.isValid()) {
        movieTimeControl_->setMinimumValue(0);
        return;
    }
    const double d = duration.seconds();
    if (!std::isfinite(d) || d <= 0) return;
    const double t = player_ ? player_->currentTime().seconds() : 0;
    bottomBar_->setLeftText(timeText(t));
    const double min = movieTimeControl_->minimumValue(), max = movieTimeControl_->maximumValue();
    movieTimeControl_->setValue(min + (max - min) * t / d);
}

// Runs once per second through scheduleTextRefresh and stops itself once the duration turns
// invalid.
void VideoView::changeLeftTextValue() {
    syncScrubber();
    if (!playerItemDuration().isValid()) return;
    scheduleTextRefresh();
}

void VideoView::scheduleTextRefresh() {
    textRefresh_.cancel();   // one refresh loop, however often it is started
    std::weak_ptr<VideoView> weak = weakSelf();
    textRefresh_ = foundation::RunLoop::main().postDelayed(kTextRefreshSeconds, [weak] {
        if (auto self = weak.lock()) self->changeLeftTextValue();
    });
}

void VideoView::enableScrubber() {
    movieTimeControl_->setEnabled(true);
    // An infinite duration, as in a live stream, enables the slider but sets no texts and starts
    // no refresh.
    const double d = playerItemDuration().seconds();
    if (!std::isfinite(d)) return;
    const double min = movieTimeControl_->minimumValue(), max = movieTimeControl_->maximumValue();
    // Converts the slider back to whole seconds: value 0.25 on 0..1 with d 120 shows 30.
    bottomBar_->setLeftText(timeText(std::trunc((movieTimeControl_->value() - min) * d / (max - min))));
    scheduleTextRefresh();
    bottomBar_->setRightText(timeText(d));
}

void VideoView::disableScrubber() { movieTimeControl_->setEnabled(false); }

void VideoView::initScrubberTimer() {
    const media::MediaTime duration = playerItemDuration();
    // Runs only while the bottom bar is in its play state and the item has a valid duration; it
    // ends by starting playback.
    if (!bottomBar_->isPlay() || !duration.isValid()) return;
    const double d = duration.seconds();
    double interval = kFallbackInterval;
    if (std::isfinite(d)) {
        // Half a second of video per point of slider width: d 300 on a 300-point slider gives 0.5
        // s, so the thumb moves about half a point per update. A zero width gives infinity and so
        // the fallback.
        interval = 0.5 * d / movieTimeControl_->bounds().width;
    } else {
        bottomBar_->setRightText("直播");
    }
    if (std::isinf(interval) || interval > DBL_MAX) interval = kFallbackInterval;
    addTimeObserver(interval);
    play();
}

void VideoView::addTimeObserver(double interval) {
    std::weak_ptr<VideoView> weak = weakSelf();
    timeObserver_ = player_->addPeriodicTimeObserverForInterval(media::MediaTime::withSeconds(interval, kNanoseconds),
                                                                [weak](media::MediaTime) {
                                                                    if (auto self = weak.lock()) self->syncScrubber();
                                                                });
}

void VideoView::removePlayerTimeObserver() {
    if (!timeObserver_) return;
    if (player_) player_->removeTimeObserver(timeObserver_);
    timeObserver_.reset();
}

void VideoView::sliderSyncToPlayerSeekableTimeRanges() {
    if (!player_ || !player_->currentItem()) return;
    const media::TimeRanges ranges = player_->currentItem()->seekableTimeRanges();
    if (ranges.empty()) return;
    // Only the first seekable range is used.
    movieTimeControl_->setMinimumValue(ranges.front().startSeconds());
    movieTimeControl_->setMaximumValue(ranges.front().endSeconds());
}

// ---- scrubbing ------------------------------------------------------------------------------

void VideoView::beginScrubbing(ui::Slider&) {
    if (!player_) return;
    // The rate is kept for endScrubbing to restore, and the time observer is removed so it does
    // not move the slider under the finger.
    restoreAfterScrubbingRate_ = static_cast<float>(player_->rate());
    player_->setRate(0);
    removePlayerTimeObserver();
}

void VideoView::scrub(ui::Slider& slider) {
    const media::MediaTime duration = playerItemDuration();
    const double d = duration.seconds();
    if (!duration.isValid() || !std::isfinite(d) || !player_) return;
    const double min = slider.minimumValue(), max = slider.maximumValue();
    // Inverse of syncScrubber: 0.25 on 0..1 with d 120 seeks to 30 s; every change of the slider
    // issues a seek.
    const double time = d * (slider.value() - min) / (max - min);
    bottomBar_->setLeftText(timeText(time));
    player_->seekToTime(media::MediaTime::withSeconds(time, kNanoseconds));
}

void VideoView::endScrubbing(ui::Slider&) {
    if (!player_) return;
    // The observer is added again only if scrubbing removed it; a live stream with infinite
    // duration gets none back.
    if (!timeObserver_) {
        const media::MediaTime duration = playerItemDuration();
        if (!duration.isValid()) return;   // the rate is not given back then
        const double d = duration.seconds();
        if (std::isfinite(d)) {
            double interval = 0.5 * d / movieTimeControl_->bounds().width;
            if (std::isinf(interval)) interval = kFallbackInterval;
            addTimeObserver(interval);
        }
    }
    // Zeroing the saved rate lets isPlaying follow the player's own rate again.
    if (restoreAfterScrubbingRate_ != 0) {
        player_->setRate(restoreAfterScrubbingRate_);
        restoreAfterScrubbingRate_ = 0;
    }
}

}  // namespace screens::video
