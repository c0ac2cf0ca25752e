/*
 * Keeps one item's clock and its view of a Pipeline on the main thread. Time is an anchor (item
 * seconds at a clock moment) moved on by the rate, and each reading is clamped to what is loaded
 * or to the end. startWhenLoaded waits for the asset's tracks and builds the pipeline, whose
 * callbacks are posted to the main loop. It then becomes ReadyToPlay, performs any seek asked for
 * earlier and posts its properties. Each step, called by the Player, copies the loading state,
 * tells the pipeline the playhead, and takes the frame, sound and metadata now due. It then
 * reports a failure or the end. The item calls back into the Player through itemChanged so
 * stepping resumes.
 */
#include "media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "MainLoopPost.h"
#include "Pipeline.h"
#include "TrackDecoder.h"
#include "media/Player.h"

namespace media {
namespace {

// The MediaTime timescale used for every time this item reports.
constexpr int32_t kNanoseconds = 1'000'000'000;
// Sound is handed to the output this far ahead of the picture, so the output never runs dry
// between two steps.
constexpr double kSoundLead = 0.1;

const char* nameOf(PlayerItemProperty property) {
    switch (property) {
        case PlayerItemProperty::Status: return "status";
        case PlayerItemProperty::Duration: return "duration";
        case PlayerItemProperty::LoadedTimeRanges: return "loadedTimeRanges";
        case PlayerItemProperty::TimedMetadata: return "timedMetadata";
    }
    return "";
}

double clockNow() { return foundation::RunLoop::main().clock().now(); }

// The item's end: a list's end once it has ended, none before.
double endOf(const Pipeline::Loading& loading) {
    return loading.endedList ? loading.endedList->end : std::numeric_limits<double>::infinity();
}

// Where a jump may go: over the whole of a list that has ended (from time 0 on), over what is
// loaded of one that may still grow.
std::pair<double, double> seekableSpan(const Pipeline::Loading& loading) {
    if (loading.endedList) {
        const double from = std::max(0.0, loading.endedList->start);
        return {from, std::max(from, loading.endedList->end)};
    }
    return {loading.start, std::max(loading.start, loading.end)};
}

// An end before the start gives a zero-length range, not a negative one.
TimeRange rangeOf(double start, double end) {
    return {MediaTime::withSeconds(start, kNanoseconds), MediaTime::withSeconds(std::max(0.0, end - start), kNanoseconds)};
}

}  // namespace

std::shared_ptr<PlayerItem> PlayerItem::withAsset(std::shared_ptr<URLAsset> asset) {
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(asset)));
}

PlayerItem::PlayerItem(std::shared_ptr<URLAsset> asset)
    : asset_(std::move(asset)), pictures_(std::make_unique<PictureConverter>()) {}

PlayerItem::~PlayerItem() = default;

MediaTime PlayerItem::duration() const {
    if (status_ != PlayerItemStatus::ReadyToPlay || !pipeline_) return MediaTime::invalid();
    if (std::isinf(bounds_.end)) return MediaTime::indefinite();
    return MediaTime::withSeconds(bounds_.end, kNanoseconds);
}

TimeRanges PlayerItem::loadedTimeRanges() const {
    if (!pipeline_) return {};
    const Pipeline::Loading loading = pipeline_->loading();
    return {rangeOf(loading.start, loading.end)};
}

TimeRanges PlayerItem::seekableTimeRanges() const {
    if (status_ != PlayerItemStatus::ReadyToPlay) return {};
    const auto [from, to] = seekableSpan(pipeline_->loading());
    return {rangeOf(from, to)};
}

MediaTime PlayerItem::currentTime() const { return MediaTime::withSeconds(seconds(), kNanoseconds); }

// Before it is ready, only the anchor counts. Example: anchor 5, loaded end 3, unknown end: latest
// is 5, so time stands at 5 until loading passes it. Running time 8 with loaded end 6 reads 6.
double PlayerItem::seconds() const {
    if (status_ != PlayerItemStatus::ReadyToPlay) return anchorSeconds_;
    const double latest =
        bounds_.loadFinished ? bounds_.end : std::min(bounds_.end, std::max(bounds_.loadedEnd, anchorSeconds_));
    return std::clamp(runningSeconds(), 0.0, std::max(0.0, latest));
}

// Not clamped. takeLoading compares it with seconds() to tell whether time is standing at a bound.
double PlayerItem::runningSeconds() const { return anchorSeconds_ + (clockNow() - anchorClock_) * rate_; }

// When time stands at a bound, it is re-anchored there. Then once loading moves on, it continues
// from where it stood and does not leap ahead by the time spent waiting.
void PlayerItem::takeLoading() {
    const double t = seconds();
    if (t != runningSeconds()) {   // standing at a bound since the clock passed it
        anchorSeconds_ = t;
        anchorClock_ = clockNow();
    }
    const Pipeline::Loading loading = pipeline_->loading();
    // True only for the change from unknown to known end, so Duration is posted once.
    const bool endBecameKnown = std::isinf(bounds_.end) && loading.endedList;
    bounds_ = {loading.end, loading.finished, endOf(loading)};
    // A live stream whose list has ended has its duration from now on.
    if (endBecameKnown && status_ == PlayerItemStatus::ReadyToPlay) post(PlayerItemProperty::Duration);
}

// Re-anchoring first keeps the time already run at the old rate.
void PlayerItem::setRate(double rate) {
    anchorSeconds_ = seconds();
    anchorClock_ = clockNow();
    rate_ = rate;
}

// Non-numeric times and failed items are refused. A later seek before readiness replaces an
// earlier one. Returns true only when the jump happened now.
bool PlayerItem::seek(MediaTime time) {
    if (!time.isNumeric() || status_ == PlayerItemStatus::Failed) return false;
    if (status_ != PlayerItemStatus::ReadyToPlay) {
        pendingSeek_ = time;
        return false;
    }
    jumpTo(time);
    if (player_) player_->itemChanged();
    return true;
}

void PlayerItem::jumpTo(MediaTime time) {
    const auto [from, to] = seekableSpan(pipeline_->loading());
    const double target = std::clamp(time.seconds(), from, to);
    anchorSeconds_ = target;
    anchorClock_ = clockNow();
    // The next step delivers metadata from just under the target on, including events already
    // delivered before a jump backwards.
    metadataPassed_ = std::nextafter(target, -std::numeric_limits<double>::infinity());
    // After a jump the end can be reported again.
    endReported_ = false;
    pipeline_->seek(target);
    takeLoading();
}

foundation::ObserverToken PlayerItem::addObserver(PlayerItemProperty property, std::function<void()> handler) {
    return observers_.addObserver(nameOf(property), nullptr,
                                  [handler = std::move(handler)](const foundation::Notification&) { handler(); });
}

void PlayerItem::post(PlayerItemProperty property) { observers_.post(nameOf(property), this); }

// Passing null detaches. Attaching starts loading if it has not started.
void PlayerItem::attach(Player* player) {
    player_ = player;
    if (player) startWhenLoaded();
}

void PlayerItem::startWhenLoaded() {
    // Runs its body once per item: a pipeline or any status other than Unknown ends it.
    if (pipeline_ || status_ != PlayerItemStatus::Unknown) return;
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    // Wraps a member function as a callback that may be called on any thread: it posts the call to
    // the main loop and skips it if the item is gone.
    const auto onMain = [weak](void (PlayerItem::*method)()) {
        return [weak, method] {
            postToMainLoop([weak, method] {
                if (auto self = weak.lock()) ((*self).*method)();
            });
        };
    };
    std::optional<MediaError> error;
    switch (asset_->statusOfValueForKey(kAssetKeyTracks, &error)) {
        case KeyValueStatus::Unknown:
        case KeyValueStatus::Loading:
        case KeyValueStatus::Cancelled:
            // Asks the asset to load and re-enters this method on the main loop when it is done,
            // also after a cancellation.
            asset_->loadValuesAsynchronouslyForKeys({kAssetKeyTracks, kAssetKeyPlayable}, onMain(&PlayerItem::startWhenLoaded));
            return;
        case KeyValueStatus::Failed:
            postToMainLoop([weak, failure = error.value_or(MediaError())] {
                if (auto self = weak.lock()) self->fail(failure);
            });
            return;
        case KeyValueStatus::Loaded: break;
    }
    std::shared_ptr<const StreamStart> stream = asset_->streamStart();
    if (!stream || !asset_->isPlayable()) {
        postToMainLoop([weak] {
            if (auto self = weak.lock())
                self->fail(MediaError::make(MediaErrorCode::UnsupportedContent, "Cannot Open",
                                            "The stream has no track that can be played."));
        });
        return;
    }
    pipeline_ = std::make_unique<Pipeline>(std::move(stream), onMain(&PlayerItem::loadingChanged),
                                           onMain(&PlayerItem::lateOutputCame));
    // Readiness is posted, so a failure that came first (status no longer Unknown) wins. Bounds
    // are taken before the status changes. The pending seek runs before Status is posted, so
    // observers see the jumped time.
    postToMainLoop([weak] {
        auto self = weak.lock();
        if (!self || self->status_ != PlayerItemStatus::Unknown) return;
        self->takeLoading();
        self->status_ = PlayerItemStatus::ReadyToPlay;
        self->anchorSeconds_ = 0;
        self->anchorClock_ = clockNow();
        if (const auto asked = std::exchange(self->pendingSeek_, std::nullopt)) self->jumpTo(*asked);
        self->post(PlayerItemProperty::Status);
        self->post(PlayerItemProperty::Duration);
        self->post(PlayerItemProperty::LoadedTimeRanges);
        if (self->player_) self->player_->itemChanged();
    });
}

void PlayerItem::loadingChanged() {
    if (!pipeline_) return;
    auto self = shared_from_this();
    // A failure ahead fails the item once playback reaches it (step()).
    takeLoading();
    post(PlayerItemProperty::LoadedTimeRanges);
    if (player_) player_->itemChanged();
}

void PlayerItem::lateOutputCame() {
    // A step gave up waiting for the decoder: a paused player would show the old picture for good.
    if (pipeline_ && player_) player_->itemChanged();
}

// seconds() is read while still ready, so the failed item reads the time it failed at.
void PlayerItem::fail(MediaError error) {
    auto self = shared_from_this();
    anchorSeconds_ = seconds();
    rate_ = 0;
    status_ = PlayerItemStatus::Failed;
    error_ = std::move(error);
    post(PlayerItemProperty::Status);
    if (player_) player_->itemChanged();
}

PlayerItem::Step PlayerItem::step(bool wantSound) {
    Step out;
    if (!pipeline_ || status_ != PlayerItemStatus::ReadyToPlay) return out;
    auto self = shared_from_this();
    // Bounds first, so the clamped time and the end test below use this moment's loading.
    takeLoading();
    const Pipeline::Loading loading = pipeline_->loading();
    const double t = seconds();
    // The loader keeps its loading within a bounded distance of this.
    pipeline_->setPlayhead(t);
    Pipeline::DueOutput due = pipeline_->takeDue(t, kSoundLead);
    // A frame that fails to convert leaves the previous picture shown.
    if (due.frame && due.frame->picture) {
        if (ui::ImagePtr image = pictures_->convert(*due.frame->picture)) {
            frame_ = std::move(image);
            out.newFrame = true;
        }
    }
    const double reached = t + kDueTolerance;   // what counts as passed at t
    // Each event in turn replaces the current metadata and is posted, so the latest one passed is
    // what stays.
    for (MetadataEvent& event : pipeline_->metadataBetween(metadataPassed_, reached)) {
        timedMetadata_ = std::move(event.items);
        post(PlayerItemProperty::TimedMetadata);
        if (player_) player_->itemMetadataChanged();
    }
    metadataPassed_ = std::max(metadataPassed_, reached);
    // At other rates the due sound is still taken from the pipeline and then dropped, so it does
    // not pile up.
    if (wantSound)
        for (AudioChunk& chunk : due.audio) out.sound.push_back(std::move(chunk.samples));
    // What was loaded before a segment that failed has played: the item fails at the gap.
    if (loading.failure && t >= loading.end) {
        fail(*loading.failure);
        return out;
    }
    // The end is reported once per run (jumpTo clears the flag). The clock is then pinned to the
    // exact end.
    if (reached >= bounds_.end && !endReported_) {
        endReported_ = true;
        out.reachedEnd = true;
        anchorSeconds_ = bounds_.end;   // reached a hair before it, the end reads as the end
        anchorClock_ = clockNow();
    }
    return out;
}

std::optional<double> PlayerItem::nextDueSeconds() const {
    if (!pipeline_ || status_ != PlayerItemStatus::ReadyToPlay) return std::nullopt;
    // Starts from the metadata already passed, so delivered events do not count as due again.
    std::optional<double> next = pipeline_->nextDueAfter(std::max(metadataPassed_, seconds()));
    const double end = bounds_.end;
    // Example: next frame due at 4.2 with the end at 4.0 gives 4.0, so the end is reported on
    // time.
    if (std::isfinite(end) && !endReported_ && (!next || end < *next)) next = end;
    return next;
}

}  // namespace media
