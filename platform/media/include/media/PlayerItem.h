// One stream being played: its status, timeline, loaded and seekable ranges, the current
// picture and the timed metadata that playback has passed.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/MetadataItem.h"
#include "media/URLAsset.h"
#include "ui/Image.h"

namespace media {

class Pipeline;
class PictureConverter;
class Player;

// Numbered as the platform numbers them.
enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// Posted on the default notification centre, the item as sender, when playback reaches the end of
// a finished stream.
inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum class PlayerItemProperty { Status, Duration, LoadedTimeRanges, TimedMetadata };

// Owned through std::shared_ptr; main thread only. Loading and decoding start when a player takes
// the item; its status turns ready on the next turn of the main loop, or failed (with an error)
// when the asset, a playlist or a segment cannot be loaded or read. Time runs on the main run
// loop's clock while the player's rate is not 0, and stands still at the loaded end while the
// segments after it are still coming.
class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    static std::shared_ptr<PlayerItem> withAsset(std::shared_ptr<URLAsset> asset);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const std::shared_ptr<URLAsset>& asset() const { return asset_; }
    PlayerItemStatus status() const { return status_; }
    const std::optional<MediaError>& error() const { return error_; }
    // Invalid until ready; indefinite for a live stream (a playlist without an end tag).
    MediaTime duration() const;
    TimeRanges loadedTimeRanges() const;
    TimeRanges seekableTimeRanges() const;
    // The items of the last timed metadata that playback passed.
    const MetadataItems& timedMetadata() const { return timedMetadata_; }
    MediaTime currentTime() const;
    // Moves the timeline at once (within the seekable range); the picture follows on the next
    // turn of the main loop. Asked before the item is ready, the last such seek is carried out
    // once it is. A time that is not a number is no seek.
    void seekToTime(MediaTime time) { seek(time); }

    // The handler runs on the main thread after the property changed. Dropping the token ends it.
    [[nodiscard]] foundation::ObserverToken addObserver(PlayerItemProperty property, std::function<void()> handler);

private:
    friend class Player;
    explicit PlayerItem(std::shared_ptr<URLAsset> asset);

    // What one step of playback brought.
    struct Step {
        bool newFrame = false;
        bool reachedEnd = false;
        std::vector<std::vector<int16_t>> sound;
    };

    // Called by the player that takes the item (null: the player let it go).
    void attach(Player* player);
    void startWhenLoaded();
    void loadingChanged();
    // The decoder brought what a step stopped waiting for.
    void lateOutputCame();
    void fail(MediaError error);
    void setRate(double rate);
    // seekToTime; whether the timeline moved now (not kept for later, not refused).
    bool seek(MediaTime time);
    // Moves the ready item's timeline to `time` (clamped to the seekable range).
    void jumpTo(MediaTime time);
    double seconds() const;   // the timeline now
    double runningSeconds() const;   // where the clock has taken the timeline, unbounded
    // Takes in how far loading has come: the timeline's bounds move only here, and time that stood
    // at one goes on from where it stood.
    void takeLoading();
    Step step(bool wantSound);
    // The timeline's next moment of interest: a new frame, a cue or the end (none known: null).
    std::optional<double> nextDueSeconds() const;
    const ui::ImagePtr& videoFrame() const { return frame_; }
    void post(PlayerItemProperty property);

    std::shared_ptr<URLAsset> asset_;
    Player* player_ = nullptr;
    std::unique_ptr<Pipeline> pipeline_;
    std::unique_ptr<PictureConverter> pictures_;   // of the frames shown
    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    std::optional<MediaError> error_;
    MetadataItems timedMetadata_;
    ui::ImagePtr frame_;
    // The timeline: at clock time anchorClock_ it read anchorSeconds_, and moves at rate_.
    double anchorSeconds_ = 0;
    double anchorClock_ = 0;
    double rate_ = 0;
    std::optional<MediaTime> pendingSeek_;   // asked before the item was ready
    double metadataPassed_ = -1;   // metadata up to this time was handed out
    bool endReported_ = false;
    // Loading as last taken in: the timeline stays within the item's end, and does not run past
    // the loaded end while segments are still to come.
    struct Bounds {
        double loadedEnd = 0;
        bool loadFinished = false;
        double end = std::numeric_limits<double>::infinity();   // while the list may grow, none
    };
    Bounds bounds_;
    foundation::NotificationCenter observers_;
};

}  // namespace media
