/*
 * Places ground images on the map through one engine layer named "ground". The constructor adds
 * the layer and listens for ground-overlay updates on the SDK's centre. addGroundOverlay and
 * removeGroundOverlay track the overlays shown here in shown_, keyed by address. Each overlay
 * becomes a GroundData carrier, and its image is rendered into a newly allocated RGBA buffer. A
 * bundle with the layer handle, size, pixel handle, id and position then goes to the control's add
 * or update call. A centred image is positioned by projecting its point and anchor on a flat
 * north-up camera; a bounded one sends its lower-left corner and plane extent.
 */
#include "MapViewSrc/GroundOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/MapView.h"
#include "MapViewSrc/QXMapStatus.h"
#include "MapViewSrc/StatusCamera.h"
#include "OverlaySrc/TVQGroundOverlay.h"
#include "framework/map/sdkutil/SDKProjection.h"
#include "ui/Context.h"
#include "vi/vos/VMem.h"

namespace sdk {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

}  // namespace

GroundOverlay::GroundOverlay(MapView& mapView) : mapView_(mapView) {
    addGroundlayer();
    // The sender is an overlay (its address, compared only); only those shown here count.
    updateObserver_ = TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        kTVQGroundOverlayUpdate, nullptr, [this](const foundation::Notification& note) {
            // The sender is only compared as a key; notifications for overlays not in shown_ are
            // ignored.
            const auto it = shown_.find(static_cast<const TVQGroundOverlay*>(note.sender));
            // An update sends the image and position again under the same id.
            if (it != shown_.end()) updateGround(*it->second);
        });
}

GroundOverlay::~GroundOverlay() { removeGroundlayer(); }

bool GroundOverlay::addGroundlayer() {
    auto* control = mapView_.controller()->getCMapControl();
    if (!control) return false;
    groundLayer_ = control->AddLayer(nullptr, 0, 0, CVString("ground"));
    // The control's draw list already puts a ground layer right after the base map.
    return groundLayer_ != _tavin_framework::kNoLayer && groundLayer_ != 0;
}

bool GroundOverlay::removeGroundlayer() {
    auto* control = mapView_.controller()->getCMapControl();
    // Both kNoLayer and 0 mean there is no layer to remove.
    if (!control || groundLayer_ == _tavin_framework::kNoLayer || groundLayer_ == 0) return false;
    control->SetLayerVisible(groundLayer_, 0);
    const int removed = control->RemoveLayer(groundLayer_);
    // A kept handle would name a freed layer in later calls.
    groundLayer_ = _tavin_framework::kNoLayer;
    return removed > 0;
}

uint8_t* GroundOverlay::bitmapOf(const ui::Image& image, int retinaScale, int& width, int& height) {
    // Only a scale of 2 or more doubles the bitmap: a 20x10 point image at scale 3 is drawn at
    // 40x20 pixels.
    const double factor = retinaScale >= 2 ? 2.0 : 1.0;
    width = int(image.size().width * factor);
    height = int(image.size().height * factor);
    // An image with no area returns null before anything is allocated.
    if (width <= 0 || height <= 0) return nullptr;
    const ui::ImagePtr drawn = ui::Image::render({double(width), double(height)}, 1, false, [&](ui::Context& context) {
        context.drawImage(image, {0, 0, double(width), double(height)});
    });
    // Four bytes per pixel.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
    // If rendering or allocation failed, the buffer is released and null is returned.
    if (!pixels || !drawn) {
        _tavin_vi::CVMem::Deallocate(pixels);
        return nullptr;
    }
    uint8_t* out = pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 4) {
            // The rendered pixel is ARGB; the bytes are written in R, G, B, A order.
            const uint32_t argb = drawn->pixel(x, y);
            out[0] = uint8_t(argb >> 16);
            out[1] = uint8_t(argb >> 8);
            out[2] = uint8_t(argb);
            out[3] = uint8_t(argb >> 24);
        }
    return pixels;
}

_tavin_vi::_VDPoint GroundOverlay::anchoredCorner(const GroundData& data, int width, int height, int retinaScale) {
    const _tavin_framework::CMapStatus status = mapView_.controller()->getCMapControl()->GetMapStatus();
    // The footprint is measured on the map as it lies flat and north up, on a camera of its
    // own: the control's render camera stays the one its last frame set up.
    const StatusCamera flat(status, StatusCamera::Pose::FlatNorthUp);
    double x = 0, y = 0;
    if (!flat.toScreen({double(data.ptx), double(data.pty)}, x, y)) return {0, 0};
    // k is how much the image has grown from its own level to the current one: placed at level 15
    // and viewed at 17, k is 4.
    const double k = std::exp2(double(status.fLevel) - double(data.level));
    // The pixel size is scaled by k, then divided into points; the integer division truncates.
    const int imageWidth = int(width * k) / retinaScale, imageHeight = int(height * k) / retinaScale;
    // In points, as the anchor is given, then back to whole pixels.
    const double cornerX = x / retinaScale - data.anchor.x * imageWidth;
    const double cornerY = y / retinaScale + (1 - data.anchor.y) * imageHeight;
    const QXPoint plane = flat.toPlane(int(cornerX * retinaScale), int(cornerY * retinaScale));
    return {plane.x, plane.y};
}

bool GroundOverlay::sendGroundData(GroundData& data, bool add) {
    auto* control = mapView_.controller()->getCMapControl();
    // Nothing is sent without a control, a layer or an image.
    if (!control || groundLayer_ == _tavin_framework::kNoLayer || !data.img) return false;
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    int width = 0, height = 0;
    uint8_t* pixels = bitmapOf(*data.img, s, width, height);
    if (!pixels) return false;

    CVBundle bundle;
    // The layer handle, the size and the pixel buffer's address travel as bundle values.
    bundle.SetHandle(CVString("groundaddr"), static_cast<unsigned long>(groundLayer_));
    bundle.SetInt(CVString("w"), width);
    bundle.SetInt(CVString("h"), height);
    bundle.SetHandle(CVString("imgdata"), reinterpret_cast<unsigned long>(pixels));
    // The overlay's ground id serves as both the image index and the id.
    bundle.SetInt(CVString("imgindex"), data.ID);
    bundle.SetInt(CVString("level"), int(data.level));
    bundle.SetInt(CVString("id"), data.ID);
    if (data.isCenter) {
        const _tavin_vi::_VDPoint corner = anchoredCorner(data, width, height, s);
        // Plane coordinates are truncated to whole units before sending.
        bundle.SetDouble(CVString("x"), double(int(corner.x)));
        bundle.SetDouble(CVString("y"), double(int(corner.y)));
        // Only an add records the computed corner in the carrier; an update discards it.
        if (add) {
            data.left = int(corner.x);
            data.bottom = int(corner.y);
        }
    } else {
        bundle.SetDouble(CVString("x"), double(int(data.leftbottomX)));
        bundle.SetDouble(CVString("y"), double(int(data.leftbottomY)));
        // A bounded image sends its lower-left corner plus its width and height as absolute plane
        // differences.
        bundle.SetDouble(CVString("distancex"), double(int(std::abs(data.rightTopX - data.leftbottomX))));
        bundle.SetDouble(CVString("distancey"), double(int(std::abs(data.rightTopY - data.leftbottomY))));
    }
    bundle.SetBool(CVString("center"), data.isCenter ? 1 : 0);

    // The layer takes the pixels over, whatever it answers.
    const int result = add ? control->AddGroundData(bundle) : control->UpdateGroundData(bundle);
    // The layer is made visible and redrawn after every add or update, whatever the result.
    control->SetLayerVisible(groundLayer_, 1);
    control->UpdateLayer(groundLayer_);
    return result != 0;
}

// The second argument is ignored; both callers add.
bool GroundOverlay::addGroundData(GroundData* data, bool) { return data && sendGroundData(*data, true); }

bool GroundOverlay::updateGroundData(GroundData& data) { return sendGroundData(data, false); }

bool GroundOverlay::removeGroundData(int id) {
    auto* control = mapView_.controller()->getCMapControl();
    if (!control || groundLayer_ == _tavin_framework::kNoLayer) return false;
    CVBundle bundle;
    bundle.SetHandle(CVString("groundaddr"), static_cast<unsigned long>(groundLayer_));
    bundle.SetInt(CVString("id"), id);
    const int result = control->RemoveGroundData(bundle);
    control->UpdateLayer(groundLayer_);
    return result != 0;
}

GroundData GroundOverlay::carrierOf(const TVQGroundOverlay& overlay) {
    GroundData data;
    data.img = overlay.icon();
    // A centred overlay carries its point converted to the plane, plus its anchor and level. A
    // bounded one carries its south-west and north-east corners converted.
    if (overlay.isCenterPt) {
        const _tavin_vi::_VDPoint plane = _tavin_framework::GeoToPlane(overlay.pt().longitude, overlay.pt().latitude);
        data.ptx = int(plane.x);
        data.pty = int(plane.y);
        data.anchor = overlay.anchor();
        data.level = overlay.zoomLevel;
    } else {
        const auto& bound = overlay.bound();
        const _tavin_vi::_VDPoint lowerLeft = _tavin_framework::GeoToPlane(bound.southWest.longitude, bound.southWest.latitude);
        const _tavin_vi::_VDPoint upperRight = _tavin_framework::GeoToPlane(bound.northEast.longitude, bound.northEast.latitude);
        data.leftbottomX = lowerLeft.x;
        data.leftbottomY = lowerLeft.y;
        data.rightTopX = upperRight.x;
        data.rightTopY = upperRight.y;
    }
    data.isCenter = overlay.isCenterPt;
    data.ID = overlay.groundId();
    return data;
}

bool GroundOverlay::addGround(TVQGroundOverlay& overlay) {
    GroundData data = carrierOf(overlay);
    data.left = overlay.left;
    data.bottom = overlay.bottom;
    const bool added = addGroundData(&data, false);
    // After the add, the overlay keeps the carrier's plane point in left and bottom, and the
    // carrier's width and height.
    overlay.left = data.ptx;
    overlay.bottom = data.pty;
    overlay.width = data.width;
    overlay.height = data.height;
    return added;
}

bool GroundOverlay::reAddGround(TVQGroundOverlay& overlay) {
    GroundData data = carrierOf(overlay);
    // A re-add of a centred overlay reuses the plane point that addGround stored, not the one just
    // converted.
    if (overlay.isCenterPt) {
        data.ptx = overlay.left;
        data.pty = overlay.bottom;
    } else {
        data.width = overlay.width;
        data.height = overlay.height;
    }
    return addGroundData(&data, true);
}

bool GroundOverlay::updateGround(const TVQGroundOverlay& overlay) {
    GroundData data = carrierOf(overlay);
    return updateGroundData(data);
}

bool GroundOverlay::addGroundOverlay(const std::shared_ptr<TVQGroundOverlay>& overlay) {
    // Null or already shown overlays are refused. An overlay enters shown_ only after the engine
    // accepted it.
    if (!overlay || shown_.contains(overlay.get())) return false;
    if (!addGround(*overlay)) return false;
    shown_[overlay.get()] = overlay;
    return true;
}

bool GroundOverlay::removeGroundOverlay(const std::shared_ptr<TVQGroundOverlay>& overlay) {
    // It leaves shown_ first, so update notifications stop even if the engine removal fails.
    if (!overlay || shown_.erase(overlay.get()) == 0) return false;
    return removeGround(overlay->groundId());
}

}  // namespace sdk
