// The heat-map layer's drawing: each tile's images as textured quads (a coarser tile of
// another kind cut into n x n cells), new tiles fading in.
#include <GLES/gl.h>

#include <cmath>

#include "framework/data/geo/BVDBGeoObj.h"
#include "framework/map/gl/GLTexture.h"
#include "framework/map/heatmap/HeatmapLayer.h"
#include "framework/map/status/RoundedLevel.h"

namespace _tavin_framework {

namespace {

// A tile starts fading 200 ms in: drawn clear once, it is at 0.4 from its next frame.
constexpr uint32_t kFadeHeadStartMs = 200;

// The entry's alpha for this frame.
void Fade(GridDrawLayerMan& entry, int roundedLevel, uint32_t now) {
    // A fade of 1 is final. A tile whose id flag differs from the rounded level shows fully at
    // once. For a new tile, fadeStart is set 200 ms back, so elapsed is 200 and alpha is 0.4; at
    // 500 ms it reaches 1. The unsigned subtraction keeps elapsed correct across a wrap of the
    // tick counter.
    if (entry.fade == 1.0f) return;
    if (int(entry.id.flag) != roundedLevel) {
        entry.fade = 1.0f;
        return;
    }
    // Only a fresh tile has fade exactly 0, because AddEntities sets it.
    if (entry.fade == 0.0f) entry.fadeStart = now - kFadeHeadStartMs;
    const uint32_t elapsed = now - entry.fadeStart;
    entry.fade = elapsed > CHeatmapLayer::kFadeMs ? 1.0f : float(elapsed) / float(CHeatmapLayer::kFadeMs);
}

}  // namespace

// The outer loop runs over object indices. Every entry's k-th object is therefore drawn before any
// entry's (k+1)-th, which layers objects of the same rank across all tiles. Entries with a
// non-zero entity flag are skipped.
int CHeatmapLayer::Draw(const CMapStatus& status, int /*pass*/) {
    if (status.fLevel < kFirstLevel || !IsShown()) return 0;
    int waiting = 0;
    auto* front = static_cast<CHeatmapData*>(data_.AcquireFront(status, &waiting));
    if (!front) return waiting;
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    const int rounded = RoundHalfAwayFromZero(status.fLevel);
    for (uint32_t k = 0; k < front->maxImages; ++k) {
        for (int i = 0; i < front->entries.GetSize(); ++i) {
            GridDrawLayerMan& entry = *front->entries[i];
            if (uint32_t(entry.objects.GetSize()) <= k || entry.GetEntityFlag() != 0) continue;
            GridDrawObj* object = entry.objects[int(k)];
            if (object && object->layerType == kBVGeoImage && object->images.GetSize() > 0)
                DrawImages(entry, *object, status, rounded);
        }
    }
    return waiting;
}

void CHeatmapLayer::DrawImages(GridDrawLayerMan& entry, GridDrawObj& object, const CMapStatus& status,
                               int roundedLevel) {
    const CBVDBID& id = entry.id;
    // The tile's own level is that of its grid: levels above 17 show level-17 tiles.
    const float d = status.fLevel - float(id.coordLevel);
    // Plane units to pixels: 1 at level 18, 0.5 at level 17.
    const float unit = std::exp2(status.fLevel - 18.0f);
    const int whole = int(std::trunc(d));
    // Example for an id whose type is not the heat map: level 16.5 over coordLevel 14 gives d 2.5,
    // whole 2 and n 4. The tile is cut into 4 x 4 cells, each a quarter of the bound per side, and
    // grow is 2^2.5 / 4, about 1.41. The shift is capped at 16.
    const int n = id.dataType == kBVDataTypeHeatmap || whole <= 0 ? 1 : 1 << (whole < 16 ? whole : 16);
    const double cellWidth = double(id.bound.right - id.bound.left) / n;
    const double cellHeight = double(id.bound.top - id.bound.bottom) / n;
    const double offsetX = double(id.bound.left) - status.ptCenter.x;
    const double offsetY = double(id.bound.bottom) - status.ptCenter.y;
    const float grow = std::exp2(d) / float(n);
    for (int i = 0; i < object.images.GetSize(); ++i) {
        tagGridImage& sprite = *object.images[i];
        tagTextureRecord* record = GetTexture(sprite.name);
        if (!record) continue;
        // The texture is created on the sprite's first draw; its pixels are freed once uploaded.
        if (record->texture.name == 0) {
            if (!CreateTexture(sprite.name, &sprite.image)) continue;
            sprite.image.FreePixels();
        }
        if (record->texWidth == 0 || record->texHeight == 0) continue;
        const float ox = sprite.x, oy = sprite.y;
        const float w = float(record->width) * grow, h = float(record->height) * grow;
        const float tu = float(record->width) / float(record->texWidth);
        const float tv = float(record->height) / float(record->texHeight);
        const float xyz[] = {ox, oy, 0, ox, oy + h, 0, ox + w, oy + h, 0, ox + w, oy, 0};
        const float uv[] = {0, tv, 0, 0, tu, 0, tu, tv};
        for (int row = 0; row < n; ++row) {
            for (int column = 0; column < n; ++column) {
                glPushMatrix();
                glTranslatef(float((offsetX + column * cellWidth) * unit), float((offsetY + row * cellHeight) * unit),
                             0);
                GLDrawTexturedFan(record->texture.name, xyz, uv, 4, entry.fade);
                glPopMatrix();
            }
        }
    }
    // The fade advances after drawing, so this frame used the previous alpha.
    Fade(entry, roundedLevel, GetTickClock().Now());
}

}  // namespace _tavin_framework
