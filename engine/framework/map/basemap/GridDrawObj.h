// The GL-ready form of the vector base map: one draw object per drawable geometry layer of
// a map data unit (vertex, index and texture-coordinate arrays with the keys that say how
// each run is drawn), the image sprites among them, and the entry that groups a unit's
// draw objects with its identifier.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "framework/map/style/StyleRecords.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CBaseLayer;

using _tavin_vi::_VPointF3;
using _tavin_vi::_VPointS3;

// Indices are 16-bit: a run of indices counts from its key's vertexBase, and no index of a
// run reaches this.
constexpr int kIndexRunVertices = 65536;

// One run of vertices or indices of a draw object and how it is drawn. Fields a builder
// does not set for its key kind carry no meaning for that kind.
struct tagDrawKey {
    float colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha in 0..1
    float width = 0;                 // thin-line keys: pixels
    uint32_t styleId = 0;            // decoration keys: the set's style
    int32_t level = 0;               // decoration keys: the display level built for
    uint32_t styleMode = 0;          // decoration keys: the style mode built for
    _tavin_vi::CVString name1;       // texture in the owner layer's table; empty = none
    _tavin_vi::CVString name2;       // second texture; no builder sets it
    uint32_t start = 0;              // first vertex or index of the run
    uint32_t count = 0;              // vertices or indices of the run
    // Indexed runs: the vertex their indices count from (0 unless the object's vertices
    // outgrew one 16-bit run).
    uint32_t vertexBase = 0;

    // The colour from a packed style colour (red in the lowest byte).
    void SetColour(uint32_t packed);
};
using tagHouseDrawKey = tagDrawKey;

// An image carried by the map data, copied into a power-of-two buffer and registered in the
// owner layer's texture table under the unit's name.
struct tagGridImage {
    tagImageRes image;          // sizes and the padded pixels (freed once uploaded)
    _tavin_vi::CVString name;   // texture key
    int16_t x = 0;              // local position of the sprite's lower-left corner
    int16_t y = 0;
    uint32_t spare = 0;
};

// Built once on the map control's data thread, right after construction, then read by the
// render thread after the layer data's hand-over; no lock guards it. Destruction gives the
// owner layer back every texture and vertex-buffer reference the object took.
class GridDrawObj {
public:
    static constexpr int32_t kPhaseCasings = 21;  // the next road round draws casings
    static constexpr int32_t kPhaseBodies = 20;   // ... road bodies and decorations

    GridDrawObj();
    virtual ~GridDrawObj();
    GridDrawObj(const GridDrawObj&) = delete;
    GridDrawObj& operator=(const GridDrawObj&) = delete;

    // The three vertex-buffer names of the object (only when the GL has vertex buffers):
    // "<spare>_<flag>_<coord level>_<layer index>_<data type>_<left>_<right>_<top>_<bottom>"
    // with "_v<version>" when the identifier has a data version, then "_F3", "_Tex" or
    // "_S3", then names 3 and 4 of the identifier when both are set.
    void BuildBufferNames(const CBVDBID& id, int layerIndex);
    // Whether the ribbons were built as strips for vertex buffers (else as indexed
    // triangles): the drawing side draws them the way they were built.
    bool HasBufferNames() const { return !nameF3.IsEmpty(); }

    int32_t layerType = -1;
    CBaseLayer* owner = nullptr;  // not owned
    int32_t drawPhase = kPhaseCasings;

    _tavin_vi::CVArray<_VPointS3> shortVerts;
    _tavin_vi::CVArray<uint16_t> shortIndices;
    _tavin_vi::CVArray<_VPointF3> ribbon2Verts;
    _tavin_vi::CVArray<uint16_t> ribbon2Indices;
    _tavin_vi::CVArray<_VPointF3> floatVerts;  // regions in style mode 5: shortVerts / 10
    _tavin_vi::CVArray<float> ribbon2TexCoords;
    _tavin_vi::CVArray<_VPointS3> wallVerts;
    _tavin_vi::CVArray<_VPointF3> spareF3a;
    _tavin_vi::CVArray<uint32_t> wallColours;  // one packed colour per wall vertex
    _tavin_vi::CVArray<_VPointF3> spareF3b;
    _tavin_vi::CVArray<uint16_t> spareIndices;
    _tavin_vi::CVArray<_VPointF3> ribbonVerts;
    _tavin_vi::CVArray<float> ribbonTexCoords;  // (u, v) per ribbon vertex
    _tavin_vi::CVArray<uint16_t> ribbonIndices;  // only without vertex buffers

    _tavin_vi::CVArray<tagHouseDrawKey> houseKeys;
    _tavin_vi::CVArray<tagDrawKey> buildingKeys;  // three equal runs: walls, roofs, outlines
    _tavin_vi::CVArray<tagDrawKey> regionKeys;
    _tavin_vi::CVArray<tagDrawKey> spareKeys;
    _tavin_vi::CVArray<tagDrawKey> thinLineKeys;
    _tavin_vi::CVArray<tagDrawKey> roadKeys;
    _tavin_vi::CVArray<tagDrawKey> casingKeys;
    _tavin_vi::CVArray<tagDrawKey> decorationKeys;
    _tavin_vi::CVArray<tagGridImage*> images;  // owned

    _tavin_vi::CVString nameF3;   // ribbonVerts
    _tavin_vi::CVString nameTex;  // ribbonTexCoords
    _tavin_vi::CVString nameS3;   // shortVerts
};

// The draw objects of one map data unit, in the order of its drawable layers, and the
// unit's identifier. Shared by the layer's entry cache and up to three layer-data buffers;
// uses counts the buffers that hold it (data thread only).
class GridDrawLayerMan {
public:
    GridDrawLayerMan() = default;
    ~GridDrawLayerMan() { Clear(); }
    GridDrawLayerMan(const GridDrawLayerMan&) = delete;
    GridDrawLayerMan& operator=(const GridDrawLayerMan&) = delete;

    // Destroys every object (null entries are skipped) and empties the list.
    void Clear();
    void AddUse() { ++uses; }
    void DropUse() { --uses; }
    uint32_t GetEntityFlag() const { return entityFlag; }

    _tavin_vi::CVArray<GridDrawObj*> objects;  // owned
    CBVDBID id;
    uint32_t entityFlag = 0;  // non-zero: not drawn
    float fade = 0;           // sprite alpha; 1.0 once built
    uint32_t fadeStart = 0;   // render thread
    float rise = 0;           // building rise, 0 to 1.0; render thread
    int32_t uses = 0;
};

}  // namespace _tavin_framework
