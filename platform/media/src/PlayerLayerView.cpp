/*
 * Shows a player's current video frame inside a view. PlayerLayer holds the player, the gravity
 * and the view, and subscribes to the player's VideoFrame property so each new frame marks the
 * view for redraw. draw asks the player for its current picture and draws it into the rectangle
 * from videoRectFor, clipped to the view's bounds so a filled picture does not spill over.
 */
#include "media/PlayerLayerView.h"

#include <algorithm>

#include "ui/Context.h"

namespace media {

void PlayerLayer::setPlayer(std::shared_ptr<Player> player) {
    if (player == player_) return;
    player_ = std::move(player);
    // The old subscription is dropped, so a former player no longer redraws this view.
    frames_.remove();
    if (player_) {
        std::weak_ptr<ui::View> weak = view_.weak_from_this();
        // The handler holds the view weakly, so a frame after the view is gone does nothing.
        frames_ = player_->addObserver(PlayerProperty::VideoFrame, [weak] {
            if (auto view = weak.lock()) view->setNeedsDisplay();
        });
    }
    view_.setNeedsDisplay();
}

void PlayerLayer::setVideoGravity(VideoGravity gravity) {
    gravity_ = gravity;
    view_.setNeedsDisplay();
}

bool PlayerLayer::isHidden() const { return view_.isHidden(); }

void PlayerLayer::setHidden(bool hidden) { view_.setHidden(hidden); }

void PlayerLayer::setBackgroundColor(std::optional<ui::Color> color) { view_.setBackgroundColor(color); }

// Example: bounds 400x300 and a picture 1920x1080 give sx 0.208 and sy 0.278. Aspect uses 0.208:
// 400x225 at y offset 37.5. Fill uses 0.278: about 533x300 at x offset -66.7.
ui::Rect PlayerLayer::videoRectFor(ui::Size picture) const {
    const ui::Rect bounds = view_.bounds();
    if (gravity_ == VideoGravity::Resize || picture.width <= 0 || picture.height <= 0) return bounds;
    const double sx = bounds.width / picture.width;
    const double sy = bounds.height / picture.height;
    const double scale = gravity_ == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    const double w = picture.width * scale;
    const double h = picture.height * scale;
    return {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
}

PlayerLayerView::PlayerLayerView(const ui::Rect& frame) : ui::View(frame), layer_(*this) {}

void PlayerLayerView::draw(ui::Context& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    const std::shared_ptr<Player>& player = layer_.player();
    const ui::ImagePtr picture = player ? player->currentVideoFrame() : nullptr;
    if (!picture) return;
    context.save();
    context.clipToRect(bounds());
    context.drawImage(*picture, layer_.videoRectFor(picture->size()));
    context.restore();
}

}  // namespace media
