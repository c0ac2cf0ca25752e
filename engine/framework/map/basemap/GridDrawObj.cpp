/*
 * Sets up and tears down the base map's draw objects. Construction empties each geometry array and
 * key list and gives it a growth step of 1024 or 20 elements. Destruction gives the owner layer
 * back every texture named by the images and by the key lists it walks, and every vertex-buffer
 * name, before the arrays go. BuildBufferNames derives the object's three vertex-buffer names from
 * the unit identifier and layer index, and GridDrawLayerMan::Clear deletes an entry's objects.
 */
#include "framework/map/basemap/GridDrawObj.h"

#include <cstdio>

#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

constexpr int kGeometryGrowth = 1024;
constexpr int kKeyGrowth = 20;

// SetSize(0, growBy) empties the array and sets how many elements it grows by; the fold applies it
// to every argument in turn.
template <class... Arrays>
void SetGrowth(int growBy, Arrays&... arrays) {
    (arrays.SetSize(0, growBy), ...);
}

// Gives back the texture references of a key list and empties it.
void ReleaseKeyTextures(CBaseLayer* owner, _tavin_vi::CVArray<tagDrawKey>& keys) {
    // Without an owner the references are not returned, but the list is still emptied.
    if (owner) {
        for (int i = 0; i < keys.GetSize(); ++i) {
            owner->ReleaseTexture(keys[i].name1);
            owner->ReleaseTexture(keys[i].name2);
        }
    }
    keys.RemoveAll();
}

}  // namespace

void tagDrawKey::SetColour(uint32_t packed) {
    // Byte 0 is red and byte 3 alpha: 0xFF0000FF gives red 1, green 0, blue 0, alpha 1.
    for (int i = 0; i < 4; ++i) colour[i] = float((packed >> (8 * i)) & 0xFF) / 255.0f;
}

GridDrawObj::GridDrawObj() {
    SetGrowth(kGeometryGrowth, shortVerts, shortIndices, ribbon2Verts, ribbon2Indices, floatVerts, ribbon2TexCoords,
              wallVerts, spareF3a, wallColours, spareF3b, spareIndices, ribbonVerts, ribbonTexCoords, ribbonIndices);
    SetGrowth(kKeyGrowth, regionKeys, spareKeys, thinLineKeys, roadKeys, casingKeys, decorationKeys);
}

GridDrawObj::~GridDrawObj() {
    SetGrowth(kGeometryGrowth, shortVerts, shortIndices, ribbon2Verts, ribbon2Indices, floatVerts, ribbon2TexCoords,
              wallVerts, spareF3a, wallColours, spareF3b, spareIndices, ribbonVerts, ribbonTexCoords, ribbonIndices);
    for (int i = 0; i < images.GetSize(); ++i) {
        if (!images[i]) continue;
        // The image is deleted even without an owner; only the texture hand-back needs one.
        if (owner) owner->ReleaseTexture(images[i]->name);
        _tavin_vi::VDelete(images[i]);
    }
    images.RemoveAll();
    for (auto* keys : {&regionKeys, &spareKeys, &roadKeys, &casingKeys, &buildingKeys, &houseKeys, &decorationKeys})
        ReleaseKeyTextures(owner, *keys);
    for (CVString* name : {&nameF3, &nameTex, &nameS3}) {
        // An object built without vertex buffers has empty names and took no buffer, so nothing is
        // released for it.
        if (name->IsEmpty()) continue;
        if (owner) owner->ReleaseVertexBuffer(*name);
        name->Empty();
    }
}

void GridDrawObj::BuildBufferNames(const CBVDBID& id, int layerIndex) {
    char base[160];
    // Spare and flag print as signed bytes: spare 17, flag 0, coord level 17, layer index 2 begin
    // "17_0_17_2_", followed by data type and bounds.
    int length = std::snprintf(base, sizeof base, "%d_%d_%d_%d_%d_%d_%d_%d_%d", int(int8_t(id.spare)),
                               int(int8_t(id.flag)), int(id.coordLevel), layerIndex, int(id.dataType), int(id.bound.left),
                               int(id.bound.right), int(id.bound.top), int(id.bound.bottom));
    // The data version keeps a unit updated on the server from sharing the buffers of its
    // older entry, which a layer-data buffer may still be drawing.
    if (id.version != 0 && length > 0 && length < int(sizeof base))
        std::snprintf(base + length, sizeof base - size_t(length), "_v%u", unsigned(id.version));
    // The two names are appended only as a pair, after the "_F3", "_Tex" or "_S3" suffix.
    const bool withNames = !id.name3.IsEmpty() && !id.name4.IsEmpty();
    const struct {
        CVString* name;
        const char* suffix;
    } names[] = {{&nameF3, "_F3"}, {&nameTex, "_Tex"}, {&nameS3, "_S3"}};
    for (const auto& n : names) {
        *n.name = CVString(base) + n.suffix;
        if (withNames) *n.name = *n.name + id.name3 + id.name4;
    }
}

void GridDrawLayerMan::Clear() {
    for (int i = 0; i < objects.GetSize(); ++i)
        if (objects[i]) _tavin_vi::VDelete(objects[i]);
    objects.RemoveAll();
}

}  // namespace _tavin_framework
