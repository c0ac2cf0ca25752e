// Plays one item at a time at a rate: runs its timeline on the main run loop's clock, hands its
// pictures to player layers and its sound to the output, and calls periodic time observers.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <functional>
#include <memory>
#include <vector>

#include "media/MediaTime.h"
#include "media/PlayerItem.h"
#include "ui/Image.h"

namespace media {

class AudioOutput;

enum class PlayerProperty { Rate, CurrentItem, CurrentItemTimedMetadata, VideoFrame };

// Names one periodic time observer; give it back to removeTimeObserver.
class TimeObserver;
using TimeObserverToken = std::shared_ptr<TimeObserver>;

// Owned through std::shared_ptr; main thread only. At the end of a finished stream the player
// pauses (rate 0) and the item posts its end notification. Sound is heard only at rate 1, through
// the sound card while a window host shows the application (it is decoded and dropped
// otherwise), at volume × the system volume.
class Player : public std::enable_shared_from_this<Player> {
public:
    static std::shared_ptr<Player> withPlayerItem(std::shared_ptr<PlayerItem> item);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // Null empties the player.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);

    double rate() const { return rate_; }
    void setRate(double rate);
    void play() { setRate(1); }
    void pause() { setRate(0); }
    // The current item's time; zero without one.
    MediaTime currentTime() const;
    void seekToTime(MediaTime time);

    float volume() const { return volume_; }
    void setVolume(float volume);

    // Calls `block` with the current time every `interval` seconds of playback (while the rate is
    // not 0), and once when playback starts or stops and after a seek. Runs until removed.
    [[nodiscard]] TimeObserverToken addPeriodicTimeObserverForInterval(MediaTime interval,
                                                                       std::function<void(MediaTime)> block);
    void removeTimeObserver(const TimeObserverToken& token);

    // The handler runs on the main thread after the property changed.
    [[nodiscard]] foundation::ObserverToken addObserver(PlayerProperty property, std::function<void()> handler);

    // The picture of the current item at its current time, or null.
    ui::ImagePtr currentVideoFrame() const;

private:
    friend class PlayerItem;
    Player() = default;

    // `dropQueuedSound`: a pause or another rate silences what the output still holds.
    void changeRate(double rate, bool dropQueuedSound);
    // Runs one step of the current item's playback (and waits for its decoder when needed).
    void step();
    void stepSoon();
    // Steps again when the current item's next frame, cue or end falls due, and at least as
    // often as the sound output needs feeding.
    void scheduleStep();
    void updateTicking();
    void callTimeObservers();
    void post(PlayerProperty property);
    // The item's observers of the current item's timed metadata.
    void itemMetadataChanged();
    // The current item's status or timeline changed.
    void itemChanged();

    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    float volume_ = 1;
    foundation::Timer ticker_;   // the next step while playing
    std::vector<TimeObserverToken> timeObservers_;
    std::unique_ptr<AudioOutput> sound_;
    foundation::NotificationCenter observers_;
};

}  // namespace media
