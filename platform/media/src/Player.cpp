/*
 * Drives one item on the main run loop: the player attaches the item, passes it the rate, and
 * steps it by a timer whose delay comes from the item's next due moment, at most
 * kLongestStepInterval. Each step posts VideoFrame when a new picture came, scales the returned
 * sound by the player volume times the system volume and hands it to an audio output made on first
 * use, and at the end posts the did-play-to-end notification and drops the rate to zero. Periodic
 * observers each get their own repeating timer. updateTicking starts and stops these timers and
 * the step timer together, only while the item is ready and the rate is nonzero.
 */
#include "media/Player.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "AudioOutput.h"
#include "Pipeline.h"
#include "media/VolumeView.h"

namespace media {
namespace {

// Between two frames the player still steps this often, to feed the sound output and to notice
// the segments that a waiting timeline needs.
constexpr double kLongestStepInterval = 1.0 / 30;
// A numeric observer interval is raised to at least this, so an interval of 0 gives a timer every
// millisecond.
constexpr double kShortestObserverInterval = 0.001;

// Rounds half away from zero as std::lround does, in a form the compiler makes vector
// instructions of (a library call per sample costs several times more).
void applyGain(std::vector<int16_t>& samples, double gain) {
    // Only called with gain below 1, so the result stays in range. Example: 3 at gain 0.5 gives
    // 1.5 + 0.5 = 2.0, so 2; -3 gives -1.5 - 0.5 = -2.0, so -2.
    for (int16_t& s : samples) {
        const double scaled = s * gain;
        s = static_cast<int16_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
    }
}

// The same name is used when adding and when posting, so the two always match.
const char* nameOf(PlayerProperty property) {
    switch (property) {
        case PlayerProperty::Rate: return "rate";
        case PlayerProperty::CurrentItem: return "currentItem";
        case PlayerProperty::CurrentItemTimedMetadata: return "currentItem.timedMetadata";
        case PlayerProperty::VideoFrame: return "videoFrame";
    }
    return "";
}

}  // namespace

// The token a caller holds. Its timer is started and stopped only by updateTicking and
// removeTimeObserver.
class TimeObserver {
public:
    TimeObserver(double interval, std::function<void(MediaTime)> block) : interval(interval), block(std::move(block)) {}
    const double interval;
    const std::function<void(MediaTime)> block;
    foundation::Timer timer;
};

// The player must already be owned by a shared_ptr here, since replacing the item calls
// shared_from_this.
std::shared_ptr<Player> Player::withPlayerItem(std::shared_ptr<PlayerItem> item) {
    auto player = std::shared_ptr<Player>(new Player());
    player->replaceCurrentItemWithPlayerItem(std::move(item));
    return player;
}

// The item keeps a raw pointer to its player, so it is detached before the player goes.
Player::~Player() {
    if (item_) item_->attach(nullptr);
}

void Player::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    // The old item is stopped and detached before the new one is attached and given the current
    // rate.
    if (item == item_) return;
    auto self = shared_from_this();
    if (item_) {
        item_->setRate(0);
        item_->attach(nullptr);
    }
    item_ = std::move(item);
    if (item_) {
        item_->attach(this);
        item_->setRate(rate_);
    }
    if (sound_) sound_->clear();
    post(PlayerProperty::CurrentItem);
    updateTicking();
    stepSoon();
}

void Player::setRate(double rate) { changeRate(rate, true); }

void Player::changeRate(double rate, bool dropQueuedSound) {
    if (rate == rate_) return;
    auto self = shared_from_this();
    rate_ = rate;
    if (item_) item_->setRate(rate);
    // Sound is only asked for at rate 1 (see step), so queued sound is dropped on any other rate,
    // except at the end, where it is left to play out.
    if (rate != 1 && dropQueuedSound && sound_) sound_->clear();
    updateTicking();
    post(PlayerProperty::Rate);
    callTimeObservers();
}

MediaTime Player::currentTime() const { return item_ ? item_->currentTime() : MediaTime::zero(); }

void Player::seekToTime(MediaTime time) {
    if (!item_) return;
    auto self = shared_from_this();
    // Only a jump that happened now drops queued sound. A seek before the item is ready is kept
    // for later, and the call returns false.
    if (item_->seek(time) && sound_) sound_->clear();
    callTimeObservers();
}

void Player::setVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

TimeObserverToken Player::addPeriodicTimeObserverForInterval(MediaTime interval, std::function<void(MediaTime)> block) {
    // A non-numeric interval falls back to a tenth of a second.
    const double seconds = interval.isNumeric() ? std::max(interval.seconds(), kShortestObserverInterval) : 0.1;
    auto observer = std::make_shared<TimeObserver>(seconds, std::move(block));
    timeObservers_.push_back(observer);
    updateTicking();
    return observer;
}

void Player::removeTimeObserver(const TimeObserverToken& token) {
    if (!token) return;
    token->timer.invalidate();
    std::erase(timeObservers_, token);
}

foundation::ObserverToken Player::addObserver(PlayerProperty property, std::function<void()> handler) {
    return observers_.addObserver(nameOf(property), nullptr,
                                  [handler = std::move(handler)](const foundation::Notification&) { handler(); });
}

ui::ImagePtr Player::currentVideoFrame() const { return item_ ? item_->videoFrame() : nullptr; }

void Player::post(PlayerProperty property) { observers_.post(nameOf(property), this); }

void Player::itemMetadataChanged() { post(PlayerProperty::CurrentItemTimedMetadata); }

void Player::itemChanged() {
    updateTicking();
    stepSoon();
}

// Timers that are already valid are left alone, so calling this again never doubles them. Any stop
// condition cancels the step timer and every observer timer.
void Player::updateTicking() {
    const bool running = item_ && item_->status() == PlayerItemStatus::ReadyToPlay && rate_ != 0;
    std::weak_ptr<Player> weak = weak_from_this();
    foundation::RunLoop& loop = foundation::RunLoop::main();
    if (!running) {
        ticker_.invalidate();
        for (const TimeObserverToken& observer : timeObservers_) observer->timer.invalidate();
        return;
    }
    if (!ticker_.isValid()) scheduleStep();
    for (const TimeObserverToken& observer : timeObservers_) {
        if (observer->timer.isValid()) continue;
        std::weak_ptr<TimeObserver> weakObserver = observer;
        observer->timer = loop.addRepeatingTimer(observer->interval, [weak, weakObserver] {
            auto self = weak.lock();
            auto observer = weakObserver.lock();
            if (self && observer) observer->block(self->currentTime());
        });
    }
}

// Posted rather than called, so the step runs after the caller has finished changing state.
void Player::stepSoon() {
    std::weak_ptr<Player> weak = weak_from_this();
    foundation::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->step();
    });
}

void Player::scheduleStep() {
    if (!item_ || item_->status() != PlayerItemStatus::ReadyToPlay || rate_ <= 0) {
        ticker_.invalidate();
        return;
    }
    // The gap to the next due item time is divided by the rate to get clock seconds. Example: due
    // 0.02 s ahead at rate 1 gives about 0.02 s; due 1 s ahead is cut to 1/30 s; a time already
    // past gives 0.
    double delay = kLongestStepInterval;
    // A hair early, within what counts as due: a clock time summed from steps may land a hair to
    // either side of the moment it stands for, and a step just after it would leave what is due
    // then to the next one.
    if (const auto next = item_->nextDueSeconds())
        delay = std::clamp((*next - kDueTolerance / 2 - item_->seconds()) / rate_, 0.0, kLongestStepInterval);
    std::weak_ptr<Player> weak = weak_from_this();
    ticker_ = foundation::RunLoop::main().addTimer(delay, [weak] {
        if (auto self = weak.lock()) self->step();
    });
}

void Player::callTimeObservers() {
    const auto observers = timeObservers_;   // a block may remove observers
    for (const TimeObserverToken& observer : observers) observer->block(currentTime());
}

void Player::step() {
    if (!item_) return;
    auto self = shared_from_this();
    std::shared_ptr<PlayerItem> item = item_;
    // A local copy keeps the item alive even if a notification handler below replaces it.
    PlayerItem::Step stepped = item->step(rate_ == 1);
    if (stepped.newFrame) post(PlayerProperty::VideoFrame);
    if (!stepped.sound.empty()) {
        if (!sound_) sound_ = AudioOutput::make();
        const double gain = double(volume_) * SystemVolume::value();
        for (std::vector<int16_t>& samples : stepped.sound) {
            if (gain < 1) applyGain(samples, gain);
            sound_->play(samples);
        }
    }
    if (stepped.reachedEnd) {
        foundation::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, item.get());
        changeRate(0, false);   // the sound handed ahead of the end still plays out
    }
    // If a handler replaced the item, the replacement has already scheduled its own step.
    if (item == item_ && rate_ != 0) scheduleStep();
}

}  // namespace media
