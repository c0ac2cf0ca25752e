// The compass: a small button at the top left of the map that shows, turned and tilted like
// the map, while the map is rotated or tilted, fades out once it is north up and flat again,
// and turns it back when touched.
#pragma once

#include <memory>

#include "MapViewSrc/MapView.h"
#include "ui/ImageView.h"

namespace sdk {

class CompassOverlay;

// Posted on the SDK's centre (no sender, no user info) after the compass was touched.
inline constexpr const char* kTVQNotificationClickCompass = "TVQNotificationClickCompass";

// What the compass asks before it turns the map itself.
class CompassOverlayDelegate {
public:
    virtual ~CompassOverlayDelegate() = default;
    virtual void onClickCompass() = 0;
};

// Lies in the GL view's gesture view. Main thread only.
class CompassView : public ui::View {
public:
    static constexpr ui::Rect kFrame{10, 10, 39, 39};
    static constexpr double kFadeSeconds = 1.0;

    // Adds itself to the map's gesture view; the images come from the SDK bundle.
    CompassView(MapView& map, CompassOverlay& owner);

    // Each frame: shown, turned and tilted like the map, or faded out when it is flat and
    // north up.
    void update();
    void hideCompassAnimation();
    void onClickCompass();
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    const std::shared_ptr<ui::ImageView>& needle() const { return compassView_; }
    const std::shared_ptr<ui::ImageView>& disc() const { return compassBackGroundView_; }

private:
    std::shared_ptr<ui::ImageView> compassView_;
    std::shared_ptr<ui::ImageView> compassBackGroundView_;
    CompassOverlay& compassLay_;
    MapView& matchInternalMap_;
};

// One per map view, in its GL view's overlay list. Main thread only; the GL view outlives it.
class CompassOverlay : public MapViewOverlay {
public:
    explicit CompassOverlay(MapView& map);
    ~CompassOverlay() override;

    void setCompassPosition(ui::Point origin);
    ui::Point getCompassPosition() const;
    void showCompassView(bool show);
    bool isShow() const override { return shown_; }
    void draw() override { compass_->update(); }

    void setDelegate(std::weak_ptr<CompassOverlayDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<CompassOverlayDelegate> delegate() const { return delegate_.lock(); }
    MapView& mapView() const { return map_; }
    const std::shared_ptr<CompassView>& compassView() const { return compass_; }

private:
    MapView& map_;
    std::shared_ptr<CompassView> compass_;
    std::weak_ptr<CompassOverlayDelegate> delegate_;
    bool shown_ = false;
};

}  // namespace sdk
