// The traffic layer's drawing: layer by layer, every line object's halo pass, then (a
// second round at the same layer) its fill pass.
#include <GLES/gl.h>

#include <cmath>

#include "framework/data/geo/BVDBGeoObj.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/basemap/RibbonDraw.h"
#include "framework/map/traffic/TrafficLayer.h"

namespace _tavin_framework {

namespace {

// A line object with more vertices than 16-bit indices reach is left out.
bool Drawable(const GridDrawObj& object) {
    const int vertices = object.ribbonVerts.GetSize();
    return vertices >= 1 && vertices <= 65534;
}

}  // namespace

// Draws the front buffer that data_ hands over and returns the waiting flag it reports. When there
// is no front buffer, only that flag is returned.
int CTrafficLayer::Draw(const CMapStatus& status, int /*pass*/) {
    if (!IsShown()) return 0;
    int waiting = 0;
    auto* front = static_cast<CTrafficData*>(data_.AcquireFront(status, &waiting));
    if (!front) return waiting;
    // Records whether the drawn buffer still has pending tiles, so UpdateData knows to refill even
    // when no update is due.
    frontPending_.store(front->pendingIds.GetSize());
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    const int level = int(std::lround(status.fLevel));
    glEnableClientState(GL_VERTEX_ARRAY);
    // Each layer index is visited twice. The first round draws halos and flips objects to the body
    // phase, and since a halo was drawn, i stays put. The second round draws bodies, flips objects
    // back to the halo phase, draws no halo, and so advances i.
    for (int i = 0; i < front->layerCount;) {
        bool haloDrawn = false;
        for (int r = 0; r < front->records.GetSize(); ++r) {
            GridDrawLayerMan& record = *front->records[r];
            // Records above the rounded zoom level, and records with no object at this index, are
            // skipped. Their phase is not touched.
            if (record.id.baseLevel > level || i >= record.objects.GetSize() || !record.objects[i]) continue;
            GridDrawObj& object = *record.objects[i];
            if (object.layerType != kBVGeoArc) continue;
            const bool halo = object.drawPhase == GridDrawObj::kPhaseCasings;
            if (Drawable(object)) DrawObject(status, record.id, object, halo);
            // The phase flips even for objects too large to draw, which keeps them in step with
            // the rest.
            object.drawPhase = halo ? GridDrawObj::kPhaseBodies : GridDrawObj::kPhaseCasings;
            haloDrawn = haloDrawn || halo;
        }
        if (!haloDrawn) ++i;
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    // Restores an opaque white colour for the drawing that follows.
    glColor4f(1, 1, 1, 1);
    return waiting;
}

void CTrafficLayer::DrawObject(const CMapStatus& status, const CBVDBID& id, GridDrawObj& object, bool halo) {
    glPushMatrix();
    // Converts from level-18 units. At level 18 the factor is 1, and at level 16 it is 0.25. The
    // tile's lower-left corner is then placed relative to the view centre.
    const double pixelsPerUnit = std::exp2(double(status.fLevel) - 18.0);
    glTranslatef(float(pixelsPerUnit * (double(id.bound.left) - status.ptCenter.x)),
                 float(pixelsPerUnit * (double(id.bound.bottom) - status.ptCenter.y)), 0);
    // Scales the tile's own coordinates to the current level. Coordinates at level 15 drawn at
    // level 16 are doubled.
    const float k = std::exp2(status.fLevel - float(id.coordLevel));
    glScalef(k, k, k);
    unsigned body = 0, casing = 0;
    if (mapControl_) {
        body = mapControl_->GetFrameTexture(FrameTexture::kRoadHat);
        casing = mapControl_->GetFrameTexture(FrameTexture::kRoadHaloHat);
    }
    // The second argument is true in the fill round and false in the halo round.
    CRibbonDrawer(*this, body, casing).Draw(object, !halo);
    glPopMatrix();
}

}  // namespace _tavin_framework
