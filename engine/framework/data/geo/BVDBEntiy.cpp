/*
 * Decodes an entity block into layers and serves them to drawing and labelling. Read lays the
 * layers out in one owned block and fills each set's style id and start offset from a directory.
 * It then reads every set from its byte span and resolves label arcs against the whole block; any
 * failure clears everything. AddLayersShownAt and LevelFilter both go through CutAt, so a copy
 * made for a level and a filtered original use the same mask and tolerance. layers_ lists the
 * layers by pointer while owned_ holds their storage.
 */
#include "framework/data/geo/BVDBEntiy.h"

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBLevelMask.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {
namespace {

constexpr uint32_t kDrawLayerTypes = 0x5390;   // 4, 7, 8, 9, 12, 14
constexpr uint32_t kLineLayerTypes = 0x1010;   // 4, 12
constexpr uint32_t kLabelLayerTypes = 0x2468;  // 3, 5, 6, 10, 13

// Bit n of mask selects layer type n; types 32 and up are never in a mask, and the guard keeps the
// shift below the word width.
bool TypeIn(uint32_t type, uint32_t mask) { return type < 32 && (mask >> type & 1u); }

}  // namespace

void CBVDBEntiy::Clear() {
    owned_.Clear();
    layers_.RemoveAll();
    status = 0;
}

int CBVDBEntiy::Read(const uint8_t* block, uint32_t length, uint32_t labelVersion) {
    if (!block || length == 0) return 0;
    Clear();
    // Layout: a count byte, then three header bytes per layer whose first two hold a signed set
    // count, then 8 bytes per set (style id, start offset). With 2 layers of 1 and 2 sets, the
    // layer headers end at byte 7 and the set entries at byte 31.
    const uint32_t layerCount = block[0];
    const uint64_t directory = 1 + 3 * uint64_t(layerCount);
    if (directory > length) return 0;
    // Every set needs its 8-byte directory entry inside the block; checking the total first
    // keeps a short block from making thousands of empty sets.
    uint64_t setTotal = 0;
    for (uint32_t i = 0; i < layerCount; ++i) {
        // Negative counts add nothing, so a layer header cannot shrink the total.
        const int count = BVReadI16(block + 1 + 3 * i);
        if (count > 0) setTotal += uint64_t(count);
    }
    if (directory + 8 * setTotal > length) return 0;
    if (layerCount == 0) return int(length);

    CBVDBGeoLayer* layers = owned_.NewBlock(layerCount);
    layers_.SetSize(0, int(layerCount));  // grows once for all of them
    // One extra slot holds the block length, so set k ends where set k + 1 starts and the last set
    // ends at the block's end.
    uint32_t* starts = _tavin_vi::VNewArray<uint32_t>(uint32_t(setTotal) + 1, V_FILE_LINE);
    bool ok = layers && starts;
    uint32_t k = 0;
    // First pass: every start must be known before any span can be measured, since a set's end is
    // the next entry's start.
    for (uint32_t i = 0; ok && i < layerCount; ++i) {
        CBVDBGeoLayer& layer = layers[i];
        ok = layer.ReadHeader(block + 1 + 3 * i) == 1 && layers_.Add(&layer) >= 0;
        for (int s = 0; ok && s < layer.GetSetCount(); ++s, ++k) {
            const uint8_t* entry = block + directory + 8 * uint64_t(k);
            layer.GetSet(s)->SetStyleId(BVReadU32(entry));
            starts[k] = BVReadU32(entry + 4);
        }
    }
    if (ok) starts[k] = length;
    k = 0;
    for (uint32_t i = 0; ok && i < layerCount; ++i) {
        CBVDBGeoLayer& layer = layers[i];
        for (int s = 0; ok && s < layer.GetSetCount(); ++s, ++k) {
            // Starts must not decrease; an entry that runs backwards or past the block fails the
            // whole read.
            const uint32_t start = starts[k], end = starts[k + 1];
            ok = start <= end && end <= length;
            if (!ok) break;
            CBVDBGeoObjSet* set = layer.GetSet(s);
            // A set must use its span exactly. Arcs are resolved against the whole block because
            // label references may point anywhere in it.
            ok = set->Read(block + start, end - start, labelVersion) == int(end - start);
            if (ok) set->ResolveArcs(block, length);
        }
    }
    _tavin_vi::VDelete(starts);
    if (!ok) {
        // Nothing partial survives: layers read so far are dropped, and the caller gets 0.
        Clear();
        return 0;
    }
    return int(length);
}

int CBVDBEntiy::AddLayerCopy(const CBVDBGeoLayer& source) {
    CBVDBGeoLayer* layer = AddEmptyLayer(source.GetLayerType());
    if (!layer) return 0;
    layer->CopySetsOf(source);
    return 1;
}

void CBVDBEntiy::AddLayersShownAt(const _tavin_vi::CVArray<CBVDBGeoLayer*>& layers, int level,
                                  _tavin_vi::CVBuffer& scratch) {
    // Worked out over the layers taken: what the entity already holds (the empty image layer
    // before roads) has no object for the deep-zoom look to find.
    const tagBVDBLevelCut cut = CutAt(level, layers, scratch);
    const int count = layers.GetSize();
    if (count == 0) return;
    // The layers in one block, as a read makes them, while the entity has none.
    CBVDBGeoLayer* block = owned_.HasBlock() ? nullptr : owned_.NewBlock(uint32_t(count));
    layers_.SetSize(layers_.GetSize(), count);  // grows once for all of them
    for (int i = 0; i < count; ++i) {
        CBVDBGeoLayer* layer = block ? &block[i] : owned_.NewSingle();
        if (!layer || layers_.Add(layer) < 0) continue;
        layer->SetLayerType(layers[i]->GetLayerType());
        layer->ShowSetsOf(*layers[i], cut);
    }
}

CBVDBGeoLayer* CBVDBEntiy::AddEmptyLayer(uint32_t layerType) {
    CBVDBGeoLayer* layer = owned_.NewSingle();
    if (!layer) return nullptr;
    layer->SetLayerType(layerType);
    layers_.Add(layer);
    return layer;
}

int CBVDBEntiy::CollectByMask(uint32_t typeMask, _tavin_vi::CVArray<CBVDBGeoLayer*>& out) const {
    for (int i = 0; i < layers_.GetSize(); ++i)
        if (TypeIn(layers_[i]->GetLayerType(), typeMask)) out.Add(layers_[i]);
    return out.GetSize();
}

int CBVDBEntiy::CollectDrawLayers(_tavin_vi::CVArray<CBVDBGeoLayer*>& out) const {
    return CollectByMask(kDrawLayerTypes, out);
}

int CBVDBEntiy::CollectLineLayers(_tavin_vi::CVArray<CBVDBGeoLayer*>& out) const {
    return CollectByMask(kLineLayerTypes, out);
}

CBVDBGeoLayer* CBVDBEntiy::FindLabelLayer(uint32_t labelType) const {
    if (!TypeIn(labelType, kLabelLayerTypes)) return nullptr;
    for (int i = 0; i < layers_.GetSize(); ++i)
        if (layers_[i]->GetLayerType() == labelType) return layers_[i];
    return nullptr;
}

int CBVDBEntiy::GetLabelSets(uint32_t labelType, CBVDBGeoObjSet*** sets) const {
    CBVDBGeoLayer* layer = FindLabelLayer(labelType);
    if (!layer || layer->GetSetCount() == 0) return 0;
    // The array handed out is the layer's own, not a copy.
    if (sets) *sets = layer->GetSets().GetData();
    return layer->GetSetCount();
}

tagBVDBLevelCut CBVDBEntiy::CutAt(int level, const _tavin_vi::CVArray<CBVDBGeoLayer*>& layers,
                                   _tavin_vi::CVBuffer& scratch) const {
    uint32_t mask = BVDBLevelMask(level, id_.baseLevel);
    // From level 20 up, if no given layer has anything at the ordinary mask, the deep-zoom mask is
    // used instead.
    if (level >= 20) {
        bool found = false;
        for (int i = 0; !found && i < layers.GetSize(); ++i) found = layers[i]->HasLevel(mask);
        if (!found) mask = BVDBDeepZoomMask(id_.baseLevel);
    }
    // Only the low 8 bits of the mask are kept; the cut holds a pointer to scratch, which must
    // outlive its use.
    return {mask & 0xFF, BVDBSquaredTolerance(level, id_.coordLevel), &scratch};
}

void CBVDBEntiy::LevelFilter(int level, _tavin_vi::CVBuffer& scratch) {
    // One cut serves all layers, worked out over this entity's own layers.
    const tagBVDBLevelCut cut = CutAt(level, layers_, scratch);
    for (int i = 0; i < layers_.GetSize(); ++i) layers_[i]->LevelFilter(cut);
}

void CBVDBEntiy::SortPointLabels() {
    for (int i = 0; i < layers_.GetSize(); ++i) layers_[i]->SortPointLabels();
}

}  // namespace _tavin_framework
