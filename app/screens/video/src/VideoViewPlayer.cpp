// The player view's player operations: preparing an item from the loaded asset, reacting to the
// item's and the player's changes, advertisements in timed metadata, the end, and failures.
#include "screens/video/VideoView.h"

#include <foundation/Log.h>

#include "ui/AlertView.h"

namespace screens::video {

// Gives a valid time only when a player exists and its current item is ready; any earlier state
// reads as invalid, which the scrubber code treats as no duration.
media::MediaTime VideoView::playerItemDuration() const {
    if (!player_ || !player_->currentItem() || player_->currentItem()->status() != media::PlayerItemStatus::ReadyToPlay)
        return media::MediaTime::invalid();
    // The item this view holds: none after "clearnotification", which reads as no time at all.
    return playerItem_ ? playerItem_->duration() : media::MediaTime::invalid();
}

// Counts as playing while scrubbing too: beginScrubbing sets the rate to 0 but keeps the old one
// in restoreAfterScrubbingRate_.
bool VideoView::isPlaying() const { return restoreAfterScrubbingRate_ != 0 || (player_ && player_->rate() != 0); }

void VideoView::prepareToPlayAsset(const std::shared_ptr<media::URLAsset>& asset, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        std::optional<media::MediaError> error;
        // The first key whose loading failed ends preparation with an alert; the error falls back
        // to an empty MediaError when none was given.
        if (asset->statusOfValueForKey(key, &error) == media::KeyValueStatus::Failed) {
            assetFailedToPrepareForPlayback(error.value_or(media::MediaError()));
            return;
        }
    }
    if (!asset->isPlayable()) {
        // The texts are keys of the application's localisation, which has none: they stand as they are.
        assetFailedToPrepareForPlayback({kUnplayableDomain, 0, "Item cannot be played",
                                         "The assets tracks were loaded, but could not be made playable."});
        return;
    }
    // The old item's observers are dropped before the item is replaced, so only the new item can
    // call back.
    itemStatus_.remove();
    itemEnd_.remove();
    playerItem_ = media::PlayerItem::withAsset(asset);
    observeItem();
    seekToZeroBeforePlay_ = false;
    // The player is made and observed once; later assets replace its current item instead.
    if (!player_) {
        player_ = media::Player::withPlayerItem(playerItem_);
        observePlayer();
    }
    if (player_->currentItem() != playerItem_) {
        player_->replaceCurrentItemWithPlayerItem(playerItem_);
        syncPlayPauseButtons();
    }
    // The slider starts at 0 for every new item.
    movieTimeControl_->setValue(0);
}

void VideoView::observeItem() {
    std::weak_ptr<VideoView> weak = weakSelf();
    itemStatus_ = playerItem_->addObserver(media::PlayerItemProperty::Status, [weak] {
        if (auto self = weak.lock()) self->itemStatusChanged();
    });
    itemEnd_ = foundation::NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTimeNotification, playerItem_.get(), [weak](const foundation::Notification&) {
            if (auto self = weak.lock()) self->playerItemDidReachEnd();
        });
    itemStatusChanged();   // the initial value
}

void VideoView::observePlayer() {
    std::weak_ptr<VideoView> weak = weakSelf();
    // Every player observer reaches this view through a weak reference and does nothing once it is
    // gone.
    const auto calling = [weak](void (VideoView::*method)()) {
        return [weak, method] {
            if (auto self = weak.lock()) ((*self).*method)();
        };
    };
    playerCurrentItem_ = player_->addObserver(media::PlayerProperty::CurrentItem, calling(&VideoView::playerCurrentItemChanged));
    playerTimedMetadata_ =
        player_->addObserver(media::PlayerProperty::CurrentItemTimedMetadata, calling(&VideoView::timedMetadataChanged));
    playerRate_ = player_->addObserver(media::PlayerProperty::Rate, calling(&VideoView::syncPlayPauseButtons));
    playerCurrentItemChanged();   // the initial values
    syncPlayPauseButtons();
}

void VideoView::itemStatusChanged() {
    syncPlayPauseButtons();
    if (!playerItem_) return;
    // Unknown leaves the scrubber and buttons disabled and Failed raises an alert; ReadyToPlay
    // shows the layer and slider, attaches the player and, through initScrubberTimer, starts
    // playback.
    switch (playerItem_->status()) {
        case media::PlayerItemStatus::Unknown:
            removePlayerTimeObserver();
            syncScrubber();
            disableScrubber();
            disablePlayerButtons();
            break;
        case media::PlayerItemStatus::ReadyToPlay:
            playerLayerView_->playerLayer().setHidden(false);
            movieTimeControl_->setHidden(false);
            enableScrubber();
            enablePlayerButtons();
            playerLayerView_->playerLayer().setBackgroundColor(ui::Color::blackColor());
            playerLayerView_->setPlayer(player_);
            initScrubberTimer();
            break;
        case media::PlayerItemStatus::Failed:
            assetFailedToPrepareForPlayback(playerItem_->error().value_or(media::MediaError()));
            break;
    }
}

void VideoView::playerCurrentItemChanged() {
    // No current item (as after replaceNull): controls are disabled and the advertisement text is
    // cleared.
    if (!player_->currentItem()) {
        disablePlayerButtons();
        disableScrubber();
        setAdText("");
        return;
    }
    playerLayerView_->setPlayer(player_);
    playerLayerView_->setVideoFillMode(media::VideoGravity::ResizeAspect);
    syncPlayPauseButtons();
}

void VideoView::timedMetadataChanged() {
    if (!player_->currentItem()) return;
    const media::MetadataItems items = player_->currentItem()->timedMetadata();
    for (const media::MetadataItem& item : items) handleTimedMetadata(item);
}

void VideoView::handleTimedMetadata(const media::MetadataItem& item) {
    // Only ID3 encapsulated objects whose value is a dictionary are read; other metadata is
    // ignored.
    if (item.key != media::kMetadataID3KeyGeneralEncapsulatedObject || !item.value.isDictionary()) return;
    const foundation::ValueDictionary& members = item.value.members();
    if (const foundation::Value* list = members.find("ad-list")) {
        foundation::log::debug("ad-list is ", list->description());
        updateAdList(*list);
    }
    const foundation::Value* url = members.find("url");
    if (!url) return;
    const double now = player_ ? player_->currentTime().seconds() : 0;
    // An empty url ends an advertisement and gives seeking back; a nonempty one shows
    // kAdvertisementText and blocks seeking. Without a url key only the ad list is taken.
    if (url->string().empty()) {
        enablePlayerButtons();
        enableScrubber();
        foundation::log::debug("enabling seek at ", now);
        return;
    }
    setAdText(kAdvertisementText);
    disablePlayerButtons();
    disableScrubber();
    foundation::log::debug("disabling seek at ", now);
}

void VideoView::updateAdList(const foundation::Value& list) {
    // An unchanged list does nothing; a new one moves the slider's range to the first seekable
    // range.
    if (list == adList_) return;
    adList_ = list;
    sliderSyncToPlayerSeekableTimeRanges();
}

void VideoView::setAdText(const std::string& text) {
    if (isPlayingAdText_) isPlayingAdText_->setText(text);
}

void VideoView::playerItemDidReachEnd() {
    // VideoViewController observes kVideoEndNotification from its player and either leaves or
    // drops its screen from the stack.
    announce(kVideoEndNotification);
    showPlayButton();
    // Set at the end and cleared by prepareToPlayAsset when a new item is prepared.
    seekToZeroBeforePlay_ = true;
}

void VideoView::assetFailedToPrepareForPlayback(const media::MediaError& error) {
    // Scrubbing stops and the controls are disabled before the alert, which has only an OK button
    // and no delegate.
    removePlayerTimeObserver();
    syncScrubber();
    disableScrubber();
    disablePlayerButtons();
    auto alert = std::make_shared<ui::AlertView>(error.localizedDescription, error.localizedFailureReason,
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    alert->show();
}

void VideoView::replaceNull() {
    // Empties the player without releasing it.
    if (player_) player_->replaceCurrentItemWithPlayerItem(nullptr);
}

}  // namespace screens::video
