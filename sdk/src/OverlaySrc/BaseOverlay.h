// The base of the objects that drive an engine layer for a map view (ground images, the
// heat map): shown or not, a focused item, and two steps subclasses fill in.
#pragma once

#include <memory>

namespace sdk {

class MapView;

// What a driven layer tells its owner; nothing so far.
class BaseOverlayDelegate {
public:
    virtual ~BaseOverlayDelegate() = default;
};

// Main thread only. Holds neither its GL map view nor its delegate.
class BaseOverlay {
public:
    explicit BaseOverlay(std::weak_ptr<MapView> mapView) : mapView_(std::move(mapView)) {}
    virtual ~BaseOverlay() = default;

    void show(bool show) { bShow_ = show; }
    bool isShow() const { return bShow_; }
    void setFocus(int index) { focusIndex_ = index; }
    int getFocus() const { return focusIndex_; }
    void setFocusIndex(int index) { setFocus(index); }
    int focusIndex() const { return getFocus(); }
    std::shared_ptr<BaseOverlayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BaseOverlayDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<MapView> mapView() const { return mapView_.lock(); }
    void setMapView(std::weak_ptr<MapView> mapView) { mapView_ = std::move(mapView); }

    // Subclasses draw, and hand their data to their layer; the base does nothing.
    virtual void draw() {}
    virtual void updateLayer() {}

private:
    std::weak_ptr<MapView> mapView_;
    bool bShow_ = false;
    int focusIndex_ = 0;
    std::weak_ptr<BaseOverlayDelegate> delegate_;
};

}  // namespace sdk
