// The render-thread side of the base-map layer: one frame's drawing of a front buffer,
// tile by tile and pass by pass, in OpenGL ES 1.1 fixed-function state.
#pragma once

#include <GLES/gl.h>

#include <cstdint>

#include "framework/map/basemap/GridLayer.h"

namespace _tavin_framework {

// Made for one Draw or DrawBuildings call, on the matrix the control pushed for the layer
// (already turned and tilted by the view). Every per-tile pass pushes the matrix, moves to
// the tile's lower-left corner in pixels (and scales local units to pixels) and pops.
class CGridLayer::Painter {
public:
    Painter(CGridLayer& layer, const CMapStatus& status);

    // Pass A: the background grid where tiles are still missing.
    void DrawPlaceholders(const CGridData& front);
    // Passes B to G, position by position over the fallback entries, then the entries.
    void DrawPositions(const CGridData& front);
    // Pass H: the buildings of the entries (not the fallbacks), depth first, then colour.
    void DrawBuildings(const CGridData& front, uint32_t now);

private:
    // Whether the entry's bound meets the view's ground quadrangle.
    bool Visible(const GridDrawLayerMan& entry) const;
    // Pushes the matrix at the tile's corner; scaled: local units to pixels, z times zScale.
    void PushTile(const CBVDBID& id, bool scaled, float zScale = 1.0f) const;
    // 2^(level - coord level): pixels of one local unit.
    float LocalScale(const CBVDBID& id) const;

    // Binds the named buffer of an object's array (made from data when the cache has none)
    // and returns the pointer GL reads the array from: an offset into the buffer, or the
    // client array when there are no vertex buffers or none could be made.
    const void* BindArray(const _tavin_vi::CVString& name, const void* data, uint32_t bytes);

    // The tile's w x h pixel quad from its corner: (0, 0), (0, h), (w, h), (w, 0).
    void TileQuad(const CBVDBID& id, float xyz[12]) const;
    void DrawTileBackground(const GridDrawLayerMan& entry, const float colour[4]);
    void DrawObject(GridDrawLayerMan& entry, GridDrawObj& object, bool& again);
    void DrawThinLines(const GridDrawLayerMan& entry, GridDrawObj& object);
    void DrawRibbons(const GridDrawLayerMan& entry, GridDrawObj& object, bool bodies);
    void DrawRegions(const GridDrawLayerMan& entry, GridDrawObj& object);
    void DrawImages(const GridDrawLayerMan& entry, GridDrawObj& object);
    void DrawVeil(const float* xyz);
    // The indexed keys of shortVerts: each key's indices count from its vertex base.
    void DrawShortKeys(const _tavin_vi::CVArray<tagDrawKey>& keys, int first, int end, const GridDrawObj& object,
                       const void* vertices, GLenum mode, bool colours);
    // The building object of an entry at position, when it is drawn at this level.
    GridDrawObj* BuildingAt(const GridDrawLayerMan& entry, uint32_t position) const;
    void DrawBuildingPass(const CGridData& front, int position, bool depthOnly);

    CGridLayer& layer_;
    const CMapStatus& status_;
    const float level_;
    const float pixelsPerUnit_;  // s: pixels of one world unit
    const bool vectors_;
    _tavin_vi::_VPoint view_[4];  // the ground quadrangle as a ring
    unsigned roadBody_ = 0;
    unsigned roadCasing_ = 0;
    unsigned grid_ = 0;
};

}  // namespace _tavin_framework
