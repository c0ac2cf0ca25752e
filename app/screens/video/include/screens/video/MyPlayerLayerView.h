// The view whose backing layer is the player layer: the picture of the video screen's player.
#pragma once

#include <media/PlayerLayerView.h>

#include <memory>

namespace screens::video {

// Every instance is backed by a player layer (playerLayer()). Main thread only.
class MyPlayerLayerView : public media::PlayerLayerView {
public:
    using media::PlayerLayerView::PlayerLayerView;

    // Gives the layer its player.
    void setPlayer(std::shared_ptr<media::Player> player) { playerLayer().setPlayer(std::move(player)); }
    // Sets the layer's video gravity.
    void setVideoFillMode(media::VideoGravity gravity) { playerLayer().setVideoGravity(gravity); }
};

}  // namespace screens::video
