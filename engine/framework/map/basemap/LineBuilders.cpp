// Thin lines, road ribbons with their casings, and icons repeated along lines.
#include <cmath>

#include "framework/map/basemap/BuilderSupport.h"
#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/basemap/IndexRuns.h"
#include "framework/map/basemap/Ribbons.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

// The arcs of a set, or nothing for a set of other objects.
template <class Visit>
void ForEachArc(const CBVDBGeoObjSet& set, Visit visit) {
    // Visits the point list of each object whose kind is either of the two arc kinds; objects of
    // other kinds in the set are passed over.
    ForEachPointObject(set, kBVGeoArc, kBVGeoArc3D, visit);
}

// Where the road builder of one object appends: ribbon strips for vertex buffers (keys count
// vertices), or indexed triangles (keys count indices, in 16-bit runs).
class RibbonTarget {
public:
    // The first run's vertex base starts at the vertices already in ribbonVerts, so new runs
    // follow whatever earlier builders appended.
    RibbonTarget(GridDrawObj& object, bool indexed) : object_(object), indexed_(indexed) {
        runBase_ = object.ribbonVerts.GetSize();
    }

    // The runs of one set's ribbons of one kind, each appended by append(vertexBase).
    template <class Append>
    std::vector<tagDrawKey> Ribbons(const CBVDBGeoObjSet& set, Append append) {
        // Runs open at the current key count (indices when indexed, vertices otherwise) with the
        // vertex base carried over from the previous call, so runs go on from set to set and from
        // one ribbon kind to the next.
        CIndexRuns runs(Size(), runBase_, indexed_);
        ForEachArc(set, [&](const _VPointS3* points, int count) {
            // Room is asked for the largest ribbon the arc can give (10 points need room for 44
            // vertices) before anything is appended; when MakeRoom refuses, the arc is dropped.
            if (!runs.MakeRoom(object_.ribbonVerts.GetSize(), RibbonVertexBound(count), Size())) return;
            // The run's vertex base is passed on so that indexed triangles count from the first
            // vertex of the current run and fit in 16 bits.
            append(points, count, runs.VertexBase());
        });
        // The base is carried forward so the next call on this target starts in the run this one
        // ended in.
        runBase_ = runs.VertexBase();
        return runs.Finish(Size());
    }

    // Only the indexed form uses vertexBase; strip ribbons are drawn by vertex start and count, so
    // they need none.
    void Mitred(const _VPointS3* points, int count, float halfWidth, bool caps, int vertexBase) {
        if (indexed_)
            AppendRibbonIndexed(object_, points, count, halfWidth, caps, vertexBase);
        else
            AppendRibbon(object_, points, count, halfWidth, caps);
    }
    void Textured(const _VPointS3* points, int count, float repeat, float halfWidth, int vertexBase) {
        if (indexed_)
            AppendTexturedRibbonIndexed(object_, points, count, repeat, halfWidth, vertexBase);
        else
            AppendTexturedRibbon(object_, points, count, repeat, halfWidth);
    }

private:
    // The unit that run keys count: indices for indexed triangles, vertices for strips.
    int Size() const { return indexed_ ? object_.ribbonIndices.GetSize() : object_.ribbonVerts.GetSize(); }

    GridDrawObj& object_;
    bool indexed_;
    int runBase_;
};

// Keys of textured runs: the first run uses the reference the builder took, every further
// one takes its own, so that destruction's one release per key balances.
void AddTexturedRunKeys(GridDrawObj& object, CVArray<tagDrawKey>& list, const tagDrawKey& prototype,
                        const std::vector<tagDrawKey>& runs, tagLabelStyle& label) {
    // With no runs, no key will release the reference the caller took, so it is released here.
    if (runs.empty()) {
        object.owner->ReleaseTexture(prototype.name1);
        return;
    }
    // For 3 runs the loop takes 2 more references, so 3 keys hold 3 references.
    for (size_t r = 1; r < runs.size(); ++r) object.owner->AddLabelTextureRef(prototype.name1, &label, nullptr);
    AddRunKeys(list, prototype, runs);
}

}  // namespace

// Only styles of width exactly 1 are drawn here, as 16-bit line segments; wider lines go to
// BuildRoads.
void BuildThinLines(GridDrawObj& object, const CBVDBID& /*id*/, const CBVDBGeoLayer& layer, int level,
                    uint32_t mode) {
    // One vertex base runs through all sets so that each set's runs follow the previous set's.
    int runBase = object.shortVerts.GetSize();
    for (int s = 0; s < layer.GetSetCount(); ++s) {
        const CBVDBGeoObjSet& set = *layer.GetSet(s);
        const LineStyle* line = FindStyle<LineStyle>(object, kStyleKindLine, set.GetStyleId(), level, mode);
        if (!line || line->width != 1 || set.GetObjects().GetSize() == 0) continue;
        CIndexRuns runs(object.shortIndices.GetSize(), runBase, true);
        ForEachArc(set, [&](const _VPointS3* points, int count) {
            if (!runs.MakeRoom(object.shortVerts.GetSize(), count, object.shortIndices.GetSize())) return;
            // The index is local to the current run's vertex base, which keeps it within 16 bits.
            const int base = object.shortVerts.GetSize() - runs.VertexBase();
            for (int k = 0; k < count; ++k) object.shortVerts.Add(points[k]);
            // Each segment adds one index pair: 4 points give 3 segments and 6 indices.
            for (int k = 0; k + 1 < count; ++k) {
                object.shortIndices.Add(uint16_t(base + k));
                object.shortIndices.Add(uint16_t(base + k + 1));
            }
        });
        runBase = runs.VertexBase();
        tagDrawKey key;
        key.SetColour(line->colour);
        key.width = 1.0f;
        // Each run becomes one key in the line's colour.
        AddRunKeys(object.thinLineKeys, key, runs.Finish(object.shortIndices.GetSize()));
    }
}

// Each set of wider lines is drawn as icon decorations, a cased ribbon, an untextured ribbon or a
// textured ribbon, all through one target so the runs continue across sets.
void BuildRoads(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int level, uint32_t mode,
                bool forVertexBuffers) {
    // Every branch may take or check texture references through the owner, so nothing is built
    // without one.
    if (!object.owner) return;
    const bool flat = layer.GetLayerType() != kBVGeoArc3D;  // 3-D arcs never get square caps
    // Style sizes are multiplied by 2^(coordLevel - level): with coordLevel 18 and level 16 the
    // scale is 4, so a width of 6 gives a half width of 12 local units.
    const float scale = std::exp2(float(id.coordLevel - level));
    // Vertex buffers take strips; otherwise indexed triangles.
    RibbonTarget target(object, !forVertexBuffers);
    for (int s = 0; s < layer.GetSetCount(); ++s) {
        const CBVDBGeoObjSet& set = *layer.GetSet(s);
        const uint32_t styleId = set.GetStyleId();
        const LineStyle* line = FindStyle<LineStyle>(object, kStyleKindLine, styleId, level, mode);
        if (!line || line->width <= 1) continue;

        // Icons repeated along the line, under its body.
        if (const IconStyle* icon = FindStyle<IconStyle>(object, kStyleKindIcon, styleId, level, mode)) {
            tagLabelStyle label;
            label.kind = tagLabelStyle::kIcon;
            label.image.name = icon->name;
            uint32_t iconWidth = 0, iconHeight = 0;
            if (object.owner->AddLabelTextureRef(icon->name, &label, nullptr) &&
                object.owner->GetTextureSize(icon->name, &iconWidth, &iconHeight)) {
                // The icon repeats once per its scaled height along the line, and the ribbon is as
                // wide as the scaled icon.
                const float repeat = scale * float(iconHeight);
                const float halfWidth = scale * float(iconWidth) * 0.5f;
                tagDrawKey key;
                key.SetColour(icon->Colour());
                key.name1 = icon->name;
                // Style id, level and mode go into the key so the drawer can look up the icon
                // again if its texture has to be made anew.
                key.styleId = styleId;
                key.level = level;
                key.styleMode = mode;
                AddTexturedRunKeys(object, object.decorationKeys, key,
                                   target.Ribbons(set,
                                                  [&](const _VPointS3* p, int n, int base) {
                                                      target.Textured(p, n, repeat, halfWidth, base);
                                                  }),
                                   label);
            }
        }

        if (line->flags & LineStyle::kCased) {
            // One ribbon as wide as the casing, drawn twice: with the casing texture in the
            // casing colour, then with the body texture in the line colour.
            const float halfWidth = scale * float(line->casingWidth) * 0.5f;
            const bool caps = flat && (line->capCasing == 0 || line->capEnd == 0);
            const std::vector<tagDrawKey> runs = target.Ribbons(
                set, [&](const _VPointS3* p, int n, int base) { target.Mitred(p, n, halfWidth, caps, base); });
            tagDrawKey body, casing;
            body.SetColour(line->colour);
            casing.SetColour(line->casingColour);
            // Body and casing keys share the same runs: the geometry is the same, and the keys
            // differ only in colour and in the texture the drawer binds.
            AddRunKeys(object.roadKeys, body, runs);
            AddRunKeys(object.casingKeys, casing, runs);
            // A cased line gets no separate body ribbon.
            continue;
        }

        const float halfWidth = scale * float(line->width) * 0.5f;
        tagDrawKey key;
        if (line->flags & LineStyle::kUntextured) {
            const bool caps = flat && line->capEnd == 0;
            key.SetColour(line->colour);
            AddRunKeys(object.roadKeys, key, target.Ribbons(set, [&](const _VPointS3* p, int n, int base) {
                target.Mitred(p, n, halfWidth, caps, base);
            }));
            continue;
        }
        // A textured body is drawn in white with its own texture.
        tagLabelStyle label;
        label.kind = tagLabelStyle::kImage;
        label.image.name = line->textureName;
        uint32_t textureHeight = 0;
        // Without a texture reference the set draws no body.
        if (!object.owner->AddLabelTextureRef(line->textureName, &label, nullptr)) continue;
        // If the size query fails, the height stays 0, the repeat is 0, and per Ribbons.h each
        // ribbon then appends nothing.
        object.owner->GetTextureSize(line->textureName, nullptr, &textureHeight);
        const float repeat = scale * float(textureHeight);
        // The key's colour is left unset; the drawer draws keys with a texture name in white.
        key.name1 = line->textureName;
        AddTexturedRunKeys(object, object.roadKeys, key,
                           target.Ribbons(set,
                                          [&](const _VPointS3* p, int n, int base) {
                                              target.Textured(p, n, repeat, halfWidth, base);
                                          }),
                           label);
    }
}

}  // namespace _tavin_framework
