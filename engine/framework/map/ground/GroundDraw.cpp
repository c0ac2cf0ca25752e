// The ground overlay layer's hand-over and drawing: the data thread copies the overlays
// into the back buffer, the render thread draws the front one.
#include <GLES/gl.h>

#include <cmath>

#include "framework/map/gl/GLTexture.h"
#include "framework/map/ground/GroundLayer.h"

namespace _tavin_framework {

void CGroundData::Reset() {
    for (int i = 0; i < overlays.GetSize(); ++i)
        if (owner_ && !overlays[i].name.IsEmpty()) owner_->ReleaseTexture(overlays[i].name);
    overlays.RemoveAll();
}

int CGroundLayer::UpdateData(const CMapStatus& status) {
    if (CheckUpdate(status) == 0) return 0;
    ClearUpdateState();
    data_.Lock();
    auto* back = static_cast<CGroundData*>(data_.GetBuffer(CDataControl::kBack));
    if (back) {
        back->Reset();
        data_.ClearReady();
        overlayLock_.Lock();
        back->overlays.Copy(overlays_);
        // The texture records exist, with a user, before the render thread draws them.
        for (int i = 0; i < back->overlays.GetSize(); ++i) {
            const tagImageRes* image = LookupImage(back->overlays[i].imageIndex);
            if (image && image->pixels) AddTextureRef(GroundTextureKey(back->overlays[i].imageIndex), image);
        }
        overlayLock_.Unlock();
        data_.Publish();
    }
    data_.Unlock();
    return back ? 1 : 0;
}

int CGroundLayer::Draw(const CMapStatus& status, int /*pass*/) {
    if (!IsShown()) return 0;
    int waiting = 0;
    const auto* front = static_cast<const CGroundData*>(data_.AcquireFront(status, &waiting));
    if (!front) return waiting;
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    for (int i = 0; i < front->overlays.GetSize(); ++i) DrawOverlay(front->overlays[i], status);
    if (HasRetiredTextures()) DeleteRetiredTextures();
    return waiting;
}

void CGroundLayer::DrawOverlay(const tagGroundDrawParam& overlay, const CMapStatus& status) {
    const _tavin_vi::CVString key = GroundTextureKey(overlay.imageIndex);
    tagTextureRecord* record = GetTexture(key);
    if (!record || record->texture.name == 0) {
        overlayLock_.Lock();
        const tagImageRes* image = LookupImage(overlay.imageIndex);
        if (image) record = CreateTexture(key, image);
        overlayLock_.Unlock();
        // Without an image a record has nothing to draw.
        if (!record || record->texture.name == 0 || record->texWidth == 0 || record->texHeight == 0) return;
    }
    const float tu = float(record->width) / float(record->texWidth);
    const float tv = float(record->height) / float(record->texHeight);
    const float uv[] = {0, tv, 0, 0, tu, 0, tu, tv};
    const double s = std::exp2(double(status.fLevel) - 18.0);
    const double dx = overlay.x - status.ptCenter.x, dy = overlay.y - status.ptCenter.y;
    glPushMatrix();
    if (overlay.center == 0) {
        // Stretched over its world rectangle.
        const float left = float(dx), bottom = float(dy);
        const float right = float(dx + overlay.distanceX), top = float(dy + overlay.distanceY);
        const float xyz[] = {left, bottom, 0, left, top, 0, right, top, 0, right, bottom, 0};
        glScalef(float(s), float(s), float(s));
        GLDrawTexturedFan(record->texture.name, xyz, uv, 4, 1.0f);
    } else {
        // Pinned: its own pixel size at its level, half or twice that a level away.
        glTranslatef(float(dx * s), float(dy * s), 0);
        const float k = std::exp2(status.fLevel - overlay.level);
        const float w = k * float(record->width), h = k * float(record->height);
        const float xyz[] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
        GLDrawTexturedFan(record->texture.name, xyz, uv, 4, 1.0f);
    }
    glPopMatrix();
}

}  // namespace _tavin_framework
