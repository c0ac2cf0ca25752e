// The base-map layer's 3-D buildings (pass H): a depth-only pass over every building of a
// position, then the colour pass with the depth test, so that walls, roofs and outlines
// hide each other across tiles. New buildings rise to their height when first drawn.
#include <cmath>

#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/basemap/GridPainter.h"
#include "framework/map/camera/MapCamera.h"

namespace _tavin_framework {

namespace {

constexpr uint32_t kPieceSize = 30000;  // vertices or indices a draw call
constexpr uint32_t kRiseStartMs = 200;   // a new building starts at 200 / 500 of its height
constexpr uint32_t kRiseMs = 500;

void UpdateRise(GridDrawLayerMan& entry, uint32_t now) {
    if (entry.rise >= 1.0f) return;
    if (entry.rise == 0.0f) entry.fadeStart = now - kRiseStartMs;
    const uint32_t elapsed = now - entry.fadeStart;
    entry.rise = elapsed <= kRiseMs ? float(elapsed) / float(kRiseMs) : 1.0f;
}

// The walls of the first third of the keys, as separate triangles.
void DrawWalls(const GridDrawObj& object, int keys) {
    glVertexPointer(3, GL_SHORT, 0, object.wallVerts.GetData());
    for (int i = 0; i < keys; ++i) {
        const tagDrawKey& key = object.buildingKeys[i];
        for (uint32_t done = 0; done < key.count; done += kPieceSize) {
            const uint32_t piece = key.count - done < kPieceSize ? key.count - done : kPieceSize;
            glDrawArrays(GL_TRIANGLES, GLint(key.start + done), GLsizei(piece));
        }
    }
}

}  // namespace

void CGridLayer::Painter::DrawBuildings(const CGridData& front, uint32_t now) {
    if (int(std::lround(level_)) < kBuildingLevel) return;
    for (uint32_t p = 0; p < front.maxLayers; ++p) {
        // The rise is set before anything of the position is drawn.
        for (int i = 0; i < front.entries.GetSize(); ++i)
            if (BuildingAt(*front.entries[i], p)) UpdateRise(*front.entries[i], now);
        DrawBuildingPass(front, int(p), true);
        DrawBuildingPass(front, int(p), false);
    }
}

GridDrawObj* CGridLayer::Painter::BuildingAt(const GridDrawLayerMan& entry, uint32_t position) const {
    const int rounded = int(std::lround(level_));
    if (entry.entityFlag != 0 || int(int8_t(entry.id.flag)) > rounded) return nullptr;
    if (position >= uint32_t(entry.objects.GetSize())) return nullptr;
    GridDrawObj* object = entry.objects[int(position)];
    if (!object || object->layerType != kBVGeoRegion3D || object->buildingKeys.GetSize() < 3) return nullptr;
    return object;
}

void CGridLayer::Painter::DrawBuildingPass(const CGridData& front, int position, bool depthOnly) {
    for (int i = 0; i < front.entries.GetSize(); ++i) {
        const GridDrawLayerMan& entry = *front.entries[i];
        GridDrawObj* found = BuildingAt(entry, uint32_t(position));
        if (!found) continue;
        GridDrawObj& object = *found;
        const int third = object.buildingKeys.GetSize() / 3;
        PushTile(entry.id, true, entry.rise);
        if (depthOnly || level_ <= float(kBuildingLevel)) {
            // Above level 18 the walls are seen from both sides.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        if (depthOnly) {
            glColorMask(0, 0, 0, 0);
        } else {
            glDepthFunc(GL_LEQUAL);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glEnable(GL_DEPTH_TEST);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 0.5f);

        if (!depthOnly) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, object.wallColours.GetData());
        }
        DrawWalls(object, third);
        if (!depthOnly) glDisableClientState(GL_COLOR_ARRAY);
        glDisable(GL_CULL_FACE);

        const void* vertices = BindArray(object.nameS3, object.shortVerts.GetData(),
                                         uint32_t(object.shortVerts.GetSize()) * sizeof(_VPointS3));
        DrawShortKeys(object.buildingKeys, third, 2 * third, object, vertices, GL_TRIANGLES, !depthOnly);
        glDisable(GL_POLYGON_OFFSET_FILL);
        DrawShortKeys(object.buildingKeys, 2 * third, 3 * third, object, vertices, GL_LINES, !depthOnly);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        glDisableClientState(GL_VERTEX_ARRAY);
        if (depthOnly) {
            CMapCamera::WriteFrameColours();
        } else {
            glDisable(GL_BLEND);
        }
        glDisable(GL_DEPTH_TEST);
        glPopMatrix();
    }
}

}  // namespace _tavin_framework
