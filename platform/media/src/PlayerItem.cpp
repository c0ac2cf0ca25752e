#include "media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MainLoopPost.h"
#include "Pipeline.h"
#include "TrackDecoder.h"
#include "media/Player.h"

namespace media {
namespace {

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
    if (pipeline_->isLive()) return MediaTime::indefinite();
    return MediaTime::withSeconds(pipeline_->listedDuration(), kNanoseconds);
}

double PlayerItem::endSeconds() const {
    if (!pipeline_ || pipeline_->isLive()) return std::numeric_limits<double>::infinity();
    return pipeline_->listedDuration();
}

TimeRanges PlayerItem::loadedTimeRanges() const {
    if (!pipeline_) return {};
    const Pipeline::Loading loading = pipeline_->loading();
    return {rangeOf(loading.start, loading.end)};
}

TimeRanges PlayerItem::seekableTimeRanges() const {
    if (status_ != PlayerItemStatus::ReadyToPlay) return {};
    if (!pipeline_->isLive()) return {rangeOf(0, endSeconds())};
    const Pipeline::Loading loading = pipeline_->loading();
    return {rangeOf(loading.start, loading.end)};
}

MediaTime PlayerItem::currentTime() const { return MediaTime::withSeconds(seconds(), kNanoseconds); }

double PlayerItem::seconds() const {
    if (status_ != PlayerItemStatus::ReadyToPlay) return anchorSeconds_;
    const double t = anchorSeconds_ + (clockNow() - anchorClock_) * rate_;
    const Pipeline::Loading loading = pipeline_->loading();
    // The timeline stays inside the item, and does not run past segments that are still to come
    // (step() holds it there).
    const double end = endSeconds();
    const double latest = loading.finished ? end : std::min(end, std::max(loading.end, anchorSeconds_));
    return std::clamp(t, 0.0, std::max(0.0, latest));
}

void PlayerItem::setRate(double rate) {
    anchorSeconds_ = seconds();
    anchorClock_ = clockNow();
    rate_ = rate;
}

void PlayerItem::seekToTime(MediaTime time) {
    if (status_ != PlayerItemStatus::ReadyToPlay || !time.isNumeric()) return;
    double target = std::clamp(time.seconds(), 0.0, endSeconds());
    if (pipeline_->isLive()) {
        const Pipeline::Loading loading = pipeline_->loading();
        target = std::clamp(target, loading.start, std::max(loading.start, loading.end));
    }
    anchorSeconds_ = target;
    anchorClock_ = clockNow();
    metadataPassed_ = std::nextafter(target, -std::numeric_limits<double>::infinity());
    endReported_ = false;
    pipeline_->seek(target);
    if (player_) player_->itemChanged();
}

foundation::ObserverToken PlayerItem::addObserver(PlayerItemProperty property, std::function<void()> handler) {
    return observers_.addObserver(nameOf(property), nullptr,
                                  [handler = std::move(handler)](const foundation::Notification&) { handler(); });
}

void PlayerItem::post(PlayerItemProperty property) { observers_.post(nameOf(property), this); }

void PlayerItem::attach(Player* player) {
    player_ = player;
    if (player) startWhenLoaded();
}

void PlayerItem::startWhenLoaded() {
    if (pipeline_ || status_ != PlayerItemStatus::Unknown) return;
    std::weak_ptr<PlayerItem> weak = weak_from_this();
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
    pipeline_ = std::make_unique<Pipeline>(std::move(stream), onMain(&PlayerItem::loadingChanged));
    postToMainLoop([weak] {
        auto self = weak.lock();
        if (!self || self->status_ != PlayerItemStatus::Unknown) return;
        self->status_ = PlayerItemStatus::ReadyToPlay;
        self->anchorSeconds_ = 0;
        self->anchorClock_ = clockNow();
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
    post(PlayerItemProperty::LoadedTimeRanges);
    if (player_) player_->itemChanged();
}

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
    const Pipeline::Loading loading = pipeline_->loading();
    double t = seconds();
    if (!loading.finished && t > loading.end) {   // the next segment is not in yet: wait for it
        t = loading.end;
        anchorSeconds_ = t;
        anchorClock_ = clockNow();
    }
    pipeline_->setPlayhead(t);
    Pipeline::DueOutput due = pipeline_->takeDue(t, kSoundLead);
    if (due.frame && due.frame->picture) {
        if (ui::ImagePtr image = pictures_->convert(*due.frame->picture)) {
            frame_ = std::move(image);
            out.newFrame = true;
        }
    }
    const double reached = t + kDueTolerance;   // what counts as passed at t
    for (MetadataEvent& event : pipeline_->metadataBetween(metadataPassed_, reached)) {
        timedMetadata_ = std::move(event.items);
        post(PlayerItemProperty::TimedMetadata);
        if (player_) player_->itemMetadataChanged();
    }
    metadataPassed_ = std::max(metadataPassed_, reached);
    if (wantSound)
        for (AudioChunk& chunk : due.audio) out.sound.push_back(std::move(chunk.samples));
    // What was loaded before a segment that failed has played: the item fails at the gap.
    if (loading.failure && t >= loading.end) {
        fail(*loading.failure);
        return out;
    }
    if (reached >= endSeconds() && !endReported_) {
        endReported_ = true;
        out.reachedEnd = true;
    }
    return out;
}

std::optional<double> PlayerItem::nextDueSeconds() const {
    if (!pipeline_ || status_ != PlayerItemStatus::ReadyToPlay) return std::nullopt;
    std::optional<double> next = pipeline_->nextDueAfter(std::max(metadataPassed_, seconds()));
    const double end = endSeconds();
    if (std::isfinite(end) && !endReported_ && (!next || end < *next)) next = end;
    return next;
}

}  // namespace media
