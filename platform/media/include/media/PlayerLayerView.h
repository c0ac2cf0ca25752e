// A view that shows a player's pictures among ordinary views, placed in its bounds by a video
// gravity.
#pragma once

#include <foundation/NotificationCenter.h>

#include <memory>
#include <optional>

#include "media/Player.h"
#include "ui/View.h"

namespace media {

enum class VideoGravity {
    Resize,             // stretched to the bounds
    ResizeAspect,       // whole, centred, its shape kept (the default)
    ResizeAspectFill,   // covering the bounds, its shape kept, cut at the edges
};

class PlayerLayerView;

// The player side of a PlayerLayerView: its player, gravity, visibility and background, as the
// platform's player layer offers them. Lives inside its view.
class PlayerLayer {
public:
    explicit PlayerLayer(PlayerLayerView& view) : view_(view) {}

    const std::shared_ptr<Player>& player() const { return player_; }
    // Holds the player and shows each new picture of it.
    void setPlayer(std::shared_ptr<Player> player);
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);
    bool isHidden() const;
    void setHidden(bool hidden);
    void setBackgroundColor(std::optional<ui::Color> color);
    // Where a picture of `pictureSize` lands in the view's bounds.
    ui::Rect videoRectFor(ui::Size pictureSize) const;

private:
    PlayerLayerView& view_;
    std::shared_ptr<Player> player_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    foundation::ObserverToken frames_;
};

// Main thread only.
class PlayerLayerView : public ui::View {
public:
    explicit PlayerLayerView(const ui::Rect& frame = {});

    PlayerLayer& playerLayer() { return layer_; }
    const PlayerLayer& playerLayer() const { return layer_; }

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    PlayerLayer layer_;
};

}  // namespace media
