/*
 * Builds draw-object entries from map data units and keeps one data buffer's identifier and entry
 * lists. BuildGridEntry gathers an entity's drawable layers and runs the builder for each layer's
 * type into a fresh GridDrawObj. AddEntitySet calls it for every entity of a set, puts the entry
 * into the layer's cache (which adds this buffer's use) and appends it to entries or
 * fallbackEntries. TakeEntry moves in an entry that is already cached, after its caller has added
 * the use. Reset drops this buffer's use of every entry and empties all lists. SetLayer must come
 * first: AddEntitySet does nothing without a layer.
 */
#include "framework/map/basemap/GridData.h"

#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/basemap/GridLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

// Layer types with a builder of their own; type 14 gets an empty object.
void BuildObject(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int level, uint32_t mode,
                 bool withVertexBuffers) {
    // Any type not listed, 14 included, leaves the object empty but still added to the entry.
    switch (layer.GetLayerType()) {
        case kBVGeoArc:
        // Arcs run both builders into the same object: one-pixel styles become thin lines, wider
        // ones become road ribbons.
        case kBVGeoArc3D:
            BuildThinLines(object, id, layer, level, mode);
            BuildRoads(object, id, layer, level, mode, withVertexBuffers);
            break;
        case kBVGeoRegion2D:
            BuildRegions(object, id, layer, level, mode);
            break;
        case kBVGeoRegion3D:
            BuildBuildings(object, layer, level, mode);
            break;
        case kBVGeoImage:
            BuildImages(object, id, layer, level);
            break;
        default:
            break;
    }
}

// Only this buffer's use is given back; the layer's cache still owns and later deletes the
// entries.
void DropUses(_tavin_vi::CVArray<GridDrawLayerMan*>& list) {
    for (int i = 0; i < list.GetSize(); ++i) list[i]->DropUse();
    list.RemoveAll();
}

}  // namespace

GridDrawLayerMan* BuildGridEntry(const CBVDBEntiy& entity, const CBVDBID& id, int drawLevel, uint32_t styleMode,
                                 CBaseLayer* owner, bool withVertexBuffers) {
    _tavin_vi::CVArray<CBVDBGeoLayer*> layers;
    entity.CollectDrawLayers(layers);
    // An entity with a non-zero status still gets an entry with no objects, so its identifier is
    // cached and it is not drawn.
    if (layers.GetSize() == 0 && entity.status == 0) return nullptr;
    auto* entry = _tavin_vi::VNew<GridDrawLayerMan>(V_FILE_LINE);
    if (!entry) return nullptr;
    entry->entityFlag = entity.status;
    entry->id = id;
    entry->fade = 1.0f;
    for (int i = 0; i < layers.GetSize(); ++i) {
        auto* object = _tavin_vi::VNew<GridDrawObj>(V_FILE_LINE);
        // A failed allocation ends the list early; the entry keeps the objects built so far.
        if (!object) break;
        object->layerType = int32_t(layers[i]->GetLayerType());
        object->owner = owner;
        // Names come before building, so HasBufferNames agrees with the strip form BuildRoads is
        // told to build; the layer index i keeps each layer's buffers apart.
        if (withVertexBuffers) object->BuildBufferNames(id, i);
        BuildObject(*object, id, *layers[i], drawLevel, styleMode, withVertexBuffers);
        entry->objects.Add(object);
    }
    return entry;
}

CGridData::~CGridData() { Reset(); }

void CGridData::SetLayer(CGridLayer* layer) {
    layer_ = layer;
    SetOwner(layer);
}

void CGridData::AddEntitySet(CBVDBEntiySet& set, uint32_t styleMode, bool fallback) {
    if (!layer_) return;
    auto& entities = set.GetEntities();
    for (int e = 0; e < entities.GetSize(); ++e) {
        if (!entities[e]) continue;
        const CBVDBEntiy& entity = *entities[e];
        CBVDBID id = entity.GetID();
        int drawLevel = id.level;
        // Coarser data standing in is drawn at the view's level, and cached for that level.
        if (fallback && id.level >= 13) {
            id.spare = uint8_t(layer_->GetRoundedLevel());
            drawLevel = layer_->GetRoundedLevel();
        }
        GridDrawLayerMan* entry =
            BuildGridEntry(entity, id, drawLevel, styleMode, layer_, layer_->SupportsVertexBuffers());
        if (!entry) continue;
        // DrawBuildings walks object positions 0 up to maxLayers, so this must cover the widest
        // entry.
        maxLayers = uint32_t(entry->objects.GetSize()) > maxLayers ? uint32_t(entry->objects.GetSize()) : maxLayers;
        // InsertCached adds the use that this buffer's list then holds; Reset drops it.
        layer_->InsertCached(entry);
        (fallback ? fallbackEntries : entries).Add(entry);
    }
}

// The caller has already added this buffer's use; the identifier leaves its list so the same index
// then holds the next one.
void CGridData::TakeEntry(GridDrawLayerMan* entry, int index, bool fallback) {
    (fallback ? fallbackEntries : entries).Add(entry);
    const uint32_t objects = uint32_t(entry->objects.GetSize());
    if (objects > maxLayers) maxLayers = objects;
    (fallback ? fallbackIds : pendingIds).RemoveAt(index);
}

void CGridData::Reset() {
    maxLayers = 0;
    DropUses(fallbackEntries);
    fallbackIds.RemoveAll();
    DropUses(entries);
    pendingIds.RemoveAll();
}

}  // namespace _tavin_framework
