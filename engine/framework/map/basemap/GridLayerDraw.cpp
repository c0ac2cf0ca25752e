// The base-map layer's drawing: placeholders, tile backgrounds, thin lines, road casings,
// road bodies and decorations, regions and image sprites, position by position.
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/data/tools/BVDBHitTester.h"
#include "framework/map/basemap/GridPainter.h"
#include "framework/map/basemap/RibbonDraw.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/gl/GLTexture.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

// Side of one grid cell in screen pixels at a whole level; DrawPlaceholders divides it by
// 2^fraction of the level so the cells shrink as the map zooms in between levels.
constexpr float kGridCellPixels = 32;
// The style record DrawVeil asks the style for, in this style mode, to colour the veil over
// images.
constexpr uint32_t kVeilStyleId = 20085;
constexpr uint32_t kVeilStyleMode = 9;
// Layer flag under which DrawImages covers every image with a veil; SetFlag maps this flag to
// style mode 9 for the vector map, the same mode the veil style is read in.
constexpr uint32_t kDarkFlag = 3;

// Line layers are the only objects drawn in DrawPositions' second round, and the only ones that
// can ask for it.
bool IsLineLayer(int32_t layerType) { return layerType == kBVGeoArc || layerType == kBVGeoArc3D; }

// One untextured quad in a colour (a tile's background, an image's veil).
void DrawPlainQuad(const float* xyz, const float colour[4]) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, xyz);
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Back to opaque white, so that later draws are not tinted by this quad's colour.
    glColor4f(1, 1, 1, 1);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

int CGridLayer::Draw(const CMapStatus& status, int /*pass*/) {
    if (!IsShown()) return 0;
    int waiting = 0;
    // With no front buffer nothing is drawn, but the waiting count from AcquireFront is still
    // returned to the caller.
    auto* front = static_cast<CGridData*>(data_.AcquireFront(status, &waiting));
    if (!front) return waiting;
    // Stored each frame, before drawing, so the data thread sees the pending count of the buffer
    // that is actually on screen.
    frontPending_.store(front->pendingIds.GetSize());
    // Each glRotatef multiplies on the right, so vertices are turned about z first and then tilted
    // about x.
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    Painter painter(*this, status);
    painter.DrawPlaceholders(*front);
    painter.DrawPositions(*front);
    const uint32_t flag = GetFlag();
    // With flag 2 or 3 the buildings are left out of this call; DrawBuildings can still draw them
    // on its own.
    if (flag != 2 && flag != 3) DrawBuildings(status);
    glColor4f(1, 1, 1, 1);
    return waiting;
}

void CGridLayer::DrawBuildings(const CMapStatus& status) {
    if (!IsShown()) return;
    // Reads whichever buffer is front now, without AcquireFront, so it takes no part in the buffer
    // exchange.
    const auto* front = static_cast<const CGridData*>(data_.GetBuffer(CDataControl::kFront));
    if (!front) return;
    Painter(*this, status).DrawBuildings(*front, GetTickClock().Now());
    glColor4f(1, 1, 1, 1);
}

// pixelsPerUnit_ is 2^(level - 18): at level 18 one world unit is one pixel, and at level 16 it is
// a quarter pixel.
CGridLayer::Painter::Painter(CGridLayer& layer, const CMapStatus& status)
    : layer_(layer),
      status_(status),
      level_(status.fLevel),
      pixelsPerUnit_(std::exp2(status.fLevel - 18.0f)),
      vectors_(layer.drawVectors_.load() != 0) {
    // Around the quadrangle: lower-left, upper-left, upper-right, lower-right.
    const tagQuadrangle& q = status.mapRound;
    view_[0] = {q.p0.x, q.p0.y};
    view_[1] = {q.p1.x, q.p1.y};
    // p3 comes before p2 so the four points run around the polygon in the order the hit test
    // expects.
    view_[2] = {q.p3.x, q.p3.y};
    view_[3] = {q.p2.x, q.p2.y};
    // Without a map control all three textures stay 0, so DrawPlaceholders draws nothing and
    // ribbons are drawn with texture 0.
    if (IVMapRenderGate* control = layer.mapControl_) {
        grid_ = control->GetFrameTexture(FrameTexture::kBackgroundGrid);
        roadBody_ = control->GetFrameTexture(FrameTexture::kRoadHat);
        roadCasing_ = control->GetFrameTexture(FrameTexture::kRoadHaloHat);
    }
}

bool CGridLayer::Painter::Visible(const GridDrawLayerMan& entry) const {
    return CBVDBHitTester().RectIntersectsPolygon(&entry.id.bound, view_, 4) != 0;
}

// Example: view level 15.5 and coord level 14 give 2^1.5, about 2.83 pixels per local unit.
float CGridLayer::Painter::LocalScale(const CBVDBID& id) const { return std::exp2(level_ - float(id.coordLevel)); }

// The matrix is pushed even when the call returns early unscaled, so every caller must pop it
// afterwards.
void CGridLayer::Painter::PushTile(const CBVDBID& id, bool scaled, float zScale) const {
    glPushMatrix();
    const double s = pixelsPerUnit_;
    // Worked in double, because large world coordinates minus the centre would lose their low
    // digits in float.
    glTranslatef(float(s * (double(id.bound.left) - status_.ptCenter.x)),
                 float(s * (double(id.bound.bottom) - status_.ptCenter.y)), 0);
    if (!scaled) return;
    const float k = LocalScale(id);
    glScalef(k, k, k * zScale);
}

const void* CGridLayer::Painter::BindArray(const CVString& name, const void* data, uint32_t bytes) {
    return BindCachedArray(layer_, name, data, bytes);
}

void CGridLayer::Painter::DrawPlaceholders(const CGridData& front) {
    if (grid_ == 0 || front.pendingIds.GetSize() == 0) return;
    // The grid keeps its cell size on screen between whole levels.
    float fraction = level_ - std::floor(level_);
    if (fraction > 0.95f) fraction = 0;
    const float cell = kGridCellPixels / std::exp2(fraction);
    const bool satellite = layer_.dataType_.load() == kBVDataTypeSatelliteRoads;
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, grid_);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    for (int i = 0; i < front.pendingIds.GetSize(); ++i) {
        const CBVDBID& id = front.pendingIds[i];
        // In satellite mode only satellite identifiers get a grid; pending vector identifiers are
        // left blank.
        if (satellite && id.dataType != kBVDataTypeSatellite) continue;
        float xyz[12];
        TileQuad(id, xyz);
        // xyz[6] and xyz[7] are the tile's w and h, so u and v count whole cells. Example: a
        // 256-pixel width with 26-pixel cells repeats the texture 10 times.
        const float u = std::round(xyz[6] / cell), v = std::round(xyz[7] / cell);
        const float uv[] = {0, v, 0, 0, u, 0, u, v};
        // Unscaled, because TileQuad already gives the quad in pixels.
        PushTile(id, false);
        glVertexPointer(3, GL_FLOAT, 0, xyz);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glPopMatrix();
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

void CGridLayer::Painter::DrawPositions(const CGridData& front) {
    float background[4] = {0, 0, 0, 0};
    if (layer_.style_) layer_.style_->GetBackgroundColour(int(layer_.styleMode_.load()), background);
    // With no style the colour stays transparent, and no background is drawn. It is also never
    // drawn in satellite mode.
    const bool withBackground = background[3] > 1e-5f && layer_.dataType_.load() == kBVDataTypeVectorMap;
    const CVArray<GridDrawLayerMan*>* lists[] = {&front.fallbackEntries, &front.entries};
    // Visibility is tested once per entry per frame, not once per position and round.
    std::vector<char> visible[2];
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < lists[l]->GetSize(); ++i) visible[l].push_back(Visible(*(*lists[l])[i]) ? 1 : 0);

    for (uint32_t p = 0; p < front.maxLayers; ++p) {
        // Casings of every tile at this position first, then (a second round) the bodies,
        // so that no casing lies over another tile's road.
        bool again = false;
        // Round 0 draws every object and the casings of line objects, which set again. Round 1,
        // only run when something set again, draws the bodies of those same line objects.
        for (int round = 0; round < 2; ++round) {
            for (int l = 0; l < 2; ++l) {
                for (int i = 0; i < lists[l]->GetSize(); ++i) {
                    if (!visible[l][size_t(i)]) continue;
                    GridDrawLayerMan& entry = *(*lists[l])[i];
                    // Each vector tile's background is drawn once: at position 0 in the first
                    // round, before any of that position's objects.
                    if (p == 0 && round == 0 && withBackground && entry.id.dataType == kBVDataTypeVectorMap)
                        DrawTileBackground(entry, background);
                    // Entries with a nonzero entityFlag, and positions that are past the end of an
                    // entry's objects or empty, draw nothing here.
                    if (entry.entityFlag != 0 || p >= uint32_t(entry.objects.GetSize()) || !entry.objects[int(p)])
                        continue;
                    GridDrawObj& object = *entry.objects[int(p)];
                    if (round == 1 && !IsLineLayer(object.layerType)) continue;
                    DrawObject(entry, object, again);
                }
            }
            if (!again) break;
            again = false;
        }
    }
}

void CGridLayer::Painter::TileQuad(const CBVDBID& id, float xyz[12]) const {
    // The difference is taken in 64 bits, so that a wide bound cannot overflow int32 before it is
    // scaled.
    const float w = float(pixelsPerUnit_ * (int64_t(id.bound.right) - id.bound.left));
    const float h = float(pixelsPerUnit_ * (int64_t(id.bound.top) - id.bound.bottom));
    const float corners[12] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
    for (int i = 0; i < 12; ++i) xyz[i] = corners[i];
}

void CGridLayer::Painter::DrawTileBackground(const GridDrawLayerMan& entry, const float colour[4]) {
    float xyz[12];
    TileQuad(entry.id, xyz);
    PushTile(entry.id, false);
    DrawPlainQuad(xyz, colour);
    glPopMatrix();
}

void CGridLayer::Painter::DrawObject(GridDrawLayerMan& entry, GridDrawObj& object, bool& again) {
    switch (object.layerType) {
        case kBVGeoArc:
        case kBVGeoArc3D:
            // Without vectors the phase is left alone and again stays unset, so no second round is
            // needed.
            if (!vectors_) return;
            if (object.drawPhase == GridDrawObj::kPhaseCasings) {
                DrawThinLines(entry, object);
                DrawRibbons(entry, object, false);
                object.drawPhase = GridDrawObj::kPhaseBodies;
                again = true;
            } else {
                DrawRibbons(entry, object, true);
                // Reset after the bodies, so the next frame starts again with the casings.
                object.drawPhase = GridDrawObj::kPhaseCasings;
            }
            return;
        case kBVGeoRegion2D:
            if (vectors_ && object.shortVerts.GetSize() > 0) DrawRegions(entry, object);
            return;
        case kBVGeoImage:
            if (object.images.GetSize() > 0) DrawImages(entry, object);
            return;
        default:
            return;
    }
}

void CGridLayer::Painter::DrawShortKeys(const CVArray<tagDrawKey>& keys, int first, int end, const GridDrawObj& object,
                                        const void* vertices, GLenum mode, bool colours) {
    // -1 forces the pointer to be set for the first key. Consecutive keys that share a vertex base
    // reuse it.
    int64_t base = -1;
    for (int i = first; i < end; ++i) {
        const tagDrawKey& key = keys[i];
        if (key.count == 0) continue;
        if (int64_t(key.vertexBase) != base) {
            base = key.vertexBase;
            glVertexPointer(3, GL_SHORT, 0, Offset(vertices, size_t(base) * sizeof(_VPointS3)));
        }
        if (colours) glColor4f(key.colour[0], key.colour[1], key.colour[2], key.colour[3]);
        // A key with width 0 keeps the line width of the key before it.
        if (mode == GL_LINES && key.width > 0) glLineWidth(key.width);
        // Buildings may be large: pieces of at most 30000 indices a call.
        for (uint32_t done = 0; done < key.count; done += 30000) {
            const uint32_t piece = key.count - done < 30000 ? key.count - done : 30000;
            glDrawElements(mode, GLsizei(piece), GL_UNSIGNED_SHORT, object.shortIndices.GetData() + key.start + done);
        }
    }
}

void CGridLayer::Painter::DrawThinLines(const GridDrawLayerMan& entry, GridDrawObj& object) {
    if (object.thinLineKeys.GetSize() == 0 || object.shortVerts.GetSize() == 0) return;
    PushTile(entry.id, true);
    glEnableClientState(GL_VERTEX_ARRAY);
    const void* vertices = BindArray(object.nameS3, object.shortVerts.GetData(),
                                     uint32_t(object.shortVerts.GetSize()) * sizeof(_VPointS3));
    DrawShortKeys(object.thinLineKeys, 0, object.thinLineKeys.GetSize(), object, vertices, GL_LINES, true);
    // Unbinding here keeps later client-array draws from being read as offsets into this buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

void CGridLayer::Painter::DrawRegions(const GridDrawLayerMan& entry, GridDrawObj& object) {
    if (object.regionKeys.GetSize() == 0) return;
    PushTile(entry.id, true);
    glEnableClientState(GL_VERTEX_ARRAY);
    const void* vertices = BindArray(object.nameS3, object.shortVerts.GetData(),
                                     uint32_t(object.shortVerts.GetSize()) * sizeof(_VPointS3));
    DrawShortKeys(object.regionKeys, 0, object.regionKeys.GetSize(), object, vertices, GL_TRIANGLES, true);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glColor4f(1, 1, 1, 1);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

void CGridLayer::Painter::DrawRibbons(const GridDrawLayerMan& entry, GridDrawObj& object, bool bodies) {
    if (!CRibbonDrawer::HasPass(object, bodies)) return;
    PushTile(entry.id, true);
    CRibbonDrawer(layer_, roadBody_, roadCasing_).Draw(object, bodies);
    glPopMatrix();
}

void CGridLayer::Painter::DrawImages(const GridDrawLayerMan& entry, GridDrawObj& object) {
    // One scale for the whole object. The matrix is pushed unscaled, so positions and sizes are
    // multiplied by k here.
    const float k = LocalScale(entry.id);
    PushTile(entry.id, false);
    for (int i = 0; i < object.images.GetSize(); ++i) {
        tagGridImage& sprite = *object.images[i];
        tagTextureRecord* record = layer_.GetTexture(sprite.name);
        if (!record) continue;
        // The texture is made on first use and the sprite's pixel copy is then freed. If it cannot
        // be made, the sprite is skipped in this frame.
        if (record->texture.name == 0) {
            if (!layer_.CreateTexture(sprite.name, &sprite.image)) continue;
            sprite.image.FreePixels();
        }
        if (record->texWidth == 0 || record->texHeight == 0) continue;
        // The position is in local units like the rest of the tile; the picture keeps its
        // pixel size at the unit's own level. Only the image's part of the padded texture.
        const float x = k * sprite.x, y = k * sprite.y;
        const float w = k * float(record->width), h = k * float(record->height);
        // Example: a 100-pixel-wide image in a 128-wide texture uses u up to 0.78125, so the
        // padding is never shown.
        const float tu = float(record->width) / float(record->texWidth);
        const float tv = float(record->height) / float(record->texHeight);
        const float xyz[] = {x, y, 0, x, y + h, 0, x + w, y + h, 0, x + w, y, 0};
        const float uv[] = {0, tv, 0, 0, tu, 0, tu, tv};
        GLDrawTexturedFan(record->texture.name, xyz, uv, 4, entry.fade);
        if (layer_.GetFlag() == kDarkFlag) DrawVeil(xyz);
    }
    glPopMatrix();
}

void CGridLayer::Painter::DrawVeil(const float* xyz) {
    // Black at 80 percent is used when there is no style or no veil record.
    float colour[4] = {0, 0, 0, 0.8f};
    IVStyleInterface* style = layer_.style_;
    if (const RegionStyle* veil =
            style ? StyleRecordAs<RegionStyle>(style->GetStyle(kVeilStyleId, 3, kStyleKindRegion, kVeilStyleMode))
                  : nullptr) {
        // One byte per channel, lowest byte first. For example, 0xCC000000 gives black with alpha
        // 0xCC / 255 = 0.8.
        for (int c = 0; c < 4; ++c) colour[c] = float((veil->colour >> (8 * c)) & 0xFF) / 255.0f;
    }
    // Blending is turned on only for the veil and turned off again afterwards.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawPlainQuad(xyz, colour);
    glDisable(GL_BLEND);
}

}  // namespace _tavin_framework
