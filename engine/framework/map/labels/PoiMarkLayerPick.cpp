// Picking of the POI label layer: the point label drawn under a tap.
#include <cmath>

#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/MapCamera.h"
#include "framework/map/labels/PoiMarkLayer.h"
#include "framework/map/layer/PickGeometry.h"
#include "framework/map/vi/com/util/uid/fcrypt.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

// The value reported under "ty" for a picked point label.
constexpr int kPointLabelPick = 17;
// Token capacity; the buffer has one more char, zeroed, for the terminator.
constexpr int kUidTokenCapacity = 31;

// The window rectangles a drawn point label covers; a missing one is empty.
struct PickRects {
    CVRect icon;
    CVRect text;
};

// As the label is drawn: its icon around the anchor, its text beside it on its side.
bool RectsOf(const CMapCamera& camera, const CMapStatus& status, const PoiMarkPointElement& label,
             const tagTextureRecord* icon, const tagTextureRecord* text, PickRects& rects) {
    // Automatic or no direction gives no rectangles, so such a label cannot be picked.
    if (label.direction > kLabelTextCentred) return false;
    float ax = 0, ay = 0;
    // The anchor is projected relative to the map centre, as when drawing.
    if (!camera.ProjectToScreen(float(double(label.x) - status.ptCenter.x), float(double(label.y) - status.ptCenter.y),
                                0, ax, ay))
        return false;
    // The projected depth scale times the display density scales every texture size.
    const float s = camera.DepthScale(status.fOverlooking, ax, ay) * GetDisplayDensityScale();
    const int x = int(ax), y = int(ay);
    if (icon) {
        // Example: a 40 x 20 icon at s = 1.5 gives hw 30 and hh 15, so the rectangle spans
        // x-30..x+30 and y-15..y+15.
        const int hw = int(s * float(icon->width)) / 2, hh = int(s * float(icon->height)) / 2;
        rects.icon = {x - hw, y - hh, x + hw, y + hh};
    }
    if (text) {
        const int hw = int(s * float(text->width)) / 2, hh = int(s * float(text->height)) / 2;
        rects.text = {x - hw, y - hh, x + hw, y + hh};
        if (icon) {
            // The gap is half the icon's larger side, the same gap TextBox uses at placement.
            const int g = int(s * float(std::max(icon->width, icon->height)) / 2);
            switch (label.direction) {
                case kLabelTextBelow: rects.text = {x - hw, y + g, x + hw, y + g + 2 * hh}; break;
                case kLabelTextRight: rects.text = {x + g, y - hh, x + g + 2 * hw, y + hh}; break;
                case kLabelTextAbove: rects.text = {x - hw, y - g - 2 * hh, x + hw, y - g}; break;
                case kLabelTextLeft: rects.text = {x - g - 2 * hw, y - hh, x - g, y + hh}; break;
                // Centred text keeps the centred rectangle set above.
                default: break;
            }
        }
    }
    return true;
}

}  // namespace

int CPoiMarkLayer::Pick(CVBundle& out, const CVPoint& point, int tolerance) {
    // Flag 0 makes the layer not clickable.
    if (!IsShown() || GetFlag() == 0 || !camera_) return 0;
    // The lock keeps the front buffer in place for the whole pick; it is released at the end on
    // every path.
    data_.Lock();
    const auto* data = static_cast<const CPOIData*>(data_.GetBuffer(CDataControl::kFront));
    const PoiMarkPointElement* hit = nullptr;
    if (data) {
        // The status of the last Draw, so hits are tested against what is on screen.
        const CMapStatus& status = drawnStatus_;
        float fx = 0, fy = 0;
        if (camera_->ProjectToScreen(float(double(point.x) - status.ptCenter.x),
                                     float(double(point.y) - status.ptCenter.y), 0, fx, fy)) {
            const int x = int(fx), y = int(fy);
            data->ForEachPoint([&](const CVString&, const PoiMarkPointElement& label) {
                // The first hit in map order wins, and later labels are skipped.
                if (hit) return;
                const tagTextureRecord* icon = GetTexture(label.iconKey);
                const tagTextureRecord* text = GetTexture(label.textKey);
                PickRects rects;
                // Labels with no texture in the cache are skipped.
                if ((!icon && !text) || !RectsOf(*camera_, status, label, icon, text, rects)) return;
                if (rects.text.PtInRect(x, y) || rects.icon.PtInRect(x, y)) hit = &label;
            });
        }
    }
    int picked = 0;
    // A hit label with an empty name is not reported.
    if (hit && !hit->name.IsEmpty()) {
        char token[kUidTokenCapacity + 1] = {};
        const bool hasUid = hit->uidLow != 0 || hit->uidHigh != 0;
        // A token is made only when either uid half is non-zero, and a negative result from
        // MakePoiUidToken drops the pick.
        if (!hasUid || _tavin_vi::MakePoiUidToken(token, kUidTokenCapacity, hit->uidLow, hit->uidHigh) >= 0) {
            CVBundle label;
            label.SetInt(CVString("ty"), kPointLabelPick);
            label.SetInt(CVString("dis"), tolerance);
            if (hasUid) label.SetString(CVString("ud"), CVString(token));
            label.SetString(CVString("tx"), hit->name);
            const CVString geometry = PickGeometryText(hit->x, hit->y);
            if (!geometry.IsEmpty()) label.SetString(CVString("geo"), geometry);
            _tavin_vi::CVArray<CVBundle, CVBundle&> dataset;
            dataset.Add(label);
            // out is cleared only on a successful pick, so a miss leaves it untouched.
            out.Clear();
            out.SetBundleArray(CVString("dataset"), dataset);
            picked = 1;
        }
    }
    data_.Unlock();
    return picked;
}

}  // namespace _tavin_framework
