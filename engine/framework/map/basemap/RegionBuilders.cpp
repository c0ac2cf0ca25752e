// Filled regions and extruded buildings of the base map.
#include <cmath>

#include "framework/map/basemap/BuilderSupport.h"
#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/basemap/IndexRuns.h"
#include "framework/map/tess/RegionTessellator.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVArray;


// Tessellates a ring into the object's 16-bit vertices within the current run, starting a
// new run when the ring's indices would not fit it (a ring too large for any run is left
// out).
void TessellateInRuns(GridDrawObj& object, CIndexRuns& runs, const _VPointS3* ring, unsigned count,
                      unsigned minHeight, float heightScale) {
    if (TessellateRegion(object.shortVerts, object.shortIndices, ring, count, minHeight, heightScale,
                         runs.VertexBase()))
        return;
    runs.StartNew(object.shortVerts.GetSize(), object.shortIndices.GetSize());
    TessellateRegion(object.shortVerts, object.shortIndices, ring, count, minHeight, heightScale, runs.VertexBase());
}

// The ring's edges as index pairs over a copy of its points at their scaled heights; an
// edge on the tile border becomes the pair (0, 0), which draws nothing.
void AppendOutline(GridDrawObj& object, CIndexRuns& runs, const _VPointS3* ring, int count, float heightScale) {
    if (!runs.MakeRoom(object.shortVerts.GetSize(), count, object.shortIndices.GetSize())) return;
    const int base = object.shortVerts.GetSize() - runs.VertexBase();
    for (int k = 0; k < count; ++k) {
        const _VPointS3& p = ring[k];
        const _VPointS3& q = ring[(k + 1) % count];
        const bool border = OnTileBorder(p, q);
        object.shortIndices.Add(uint16_t(border ? 0 : base + k));
        object.shortIndices.Add(uint16_t(border ? 0 : base + (k + 1) % count));
    }
    for (int k = 0; k < count; ++k) object.shortVerts.Add({ring[k].x, ring[k].y, ScaledHeight(ring[k].z, heightScale)});
}

// The regions of a set, or nothing for a set of other objects.
template <class Visit>
void ForEachRing(const CBVDBGeoObjSet& set, Visit visit) {
    ForEachPointObject(set, kBVGeoRegion2D, kBVGeoRegion3D, visit);
}

// Pads the shorter of the three building runs with empty keys so the drawing side can cut
// the list into thirds.
void AppendBuildingRuns(GridDrawObj& object, CVArray<tagDrawKey>* runs[3]) {
    int longest = 0;
    for (int r = 0; r < 3; ++r) longest = runs[r]->GetSize() > longest ? runs[r]->GetSize() : longest;
    for (int r = 0; r < 3; ++r) {
        CVArray<tagDrawKey>& run = *runs[r];
        while (run.GetSize() < longest) run.Add(tagDrawKey());
        object.buildingKeys.Append(run);
    }
}

// One building pass's keys for a set: its runs, or one empty key when it drew nothing.
void AddPassKeys(CVArray<tagDrawKey>& keys, uint32_t colour, const std::vector<tagDrawKey>& runs) {
    tagDrawKey key;
    key.SetColour(colour);
    if (AddRunKeys(keys, key, runs) == 0) keys.Add(key);
}

}  // namespace

int AddRunKeys(CVArray<tagDrawKey>& list, const tagDrawKey& prototype, const std::vector<tagDrawKey>& runs) {
    for (const tagDrawKey& run : runs) {
        tagDrawKey key = prototype;
        key.start = run.start;
        key.count = run.count;
        key.vertexBase = run.vertexBase;
        list.Add(key);
    }
    return int(runs.size());
}

void BuildRegions(GridDrawObj& object, const CBVDBID& /*id*/, const CBVDBGeoLayer& layer, int level, uint32_t mode) {
    int runBase = object.shortVerts.GetSize();  // goes on from set to set
    for (int s = 0; s < layer.GetSetCount(); ++s) {
        const CBVDBGeoObjSet& set = *layer.GetSet(s);
        const RegionStyle* style = FindStyle<RegionStyle>(object, kStyleKindRegion, set.GetStyleId(), level, mode);
        if (!style || set.GetObjects().GetSize() == 0) continue;
        CIndexRuns runs(object.shortIndices.GetSize(), runBase, true);
        ForEachRing(set, [&](const _VPointS3* ring, int count) { TessellateInRuns(object, runs, ring, count, 0, 1.0f); });
        runBase = runs.VertexBase();
        tagDrawKey key;
        key.SetColour(style->colour);
        AddRunKeys(object.regionKeys, key, runs.Finish(object.shortIndices.GetSize()));
    }
    if (mode != 5) return;
    for (int i = 0; i < object.shortVerts.GetSize(); ++i) {
        const _VPointS3& v = object.shortVerts[i];
        object.floatVerts.Add({float(v.x / 10.0), float(v.y / 10.0), float(v.z / 10.0)});
    }
}

void BuildBuildings(GridDrawObj& object, const CBVDBGeoLayer& layer, int level, uint32_t mode) {
    if (level < kBuildingLevel) return;
    CVArray<tagDrawKey> walls, roofs, outlines;
    // Each pass runs over every set in order; the index runs go on from set to set.
    int roofBase = object.shortVerts.GetSize();
    for (int pass = 0; pass < 3; ++pass) {
        for (int s = 0; s < layer.GetSetCount(); ++s) {
            const CBVDBGeoObjSet& set = *layer.GetSet(s);
            const BuildingStyle* style =
                FindStyle<BuildingStyle>(object, kStyleKindBuilding, set.GetStyleId(), level, mode);
            if (!style || set.GetObjects().GetSize() == 0) continue;
            if (pass == 0) {
                CIndexRuns runs(object.wallVerts.GetSize(), 0, false);
                ForEachRing(set, [&](const _VPointS3* ring, int count) {
                    ExtrudeWalls(object.wallVerts, object.wallColours, ring, unsigned(count), style->wallColour,
                                 style->minHeight, style->heightScale);
                });
                AddPassKeys(walls, style->wallColour, runs.Finish(object.wallVerts.GetSize()));
                continue;
            }
            CIndexRuns runs(object.shortIndices.GetSize(), roofBase, true);
            ForEachRing(set, [&](const _VPointS3* ring, int count) {
                if (pass == 1) {
                    TessellateInRuns(object, runs, ring, unsigned(count), style->minHeight, style->heightScale);
                } else if (count > 0 && ring[0].z >= int(style->minHeight)) {
                    AppendOutline(object, runs, ring, count, style->heightScale);
                }
            });
            roofBase = runs.VertexBase();
            AddPassKeys(pass == 1 ? roofs : outlines, pass == 1 ? style->roofColour : style->outlineColour,
                        runs.Finish(object.shortIndices.GetSize()));
        }
    }
    CVArray<tagDrawKey>* runs[3] = {&walls, &roofs, &outlines};
    AppendBuildingRuns(object, runs);
}

}  // namespace _tavin_framework
