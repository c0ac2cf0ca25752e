// The map control's layers: adding them by kind into the layer and draw lists, and the
// operations on listed layers.
#include "framework/map/control/MapControl.h"

#include "framework/map/control/LayerKinds.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/map/layer/BaseLayer.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

// A layer's handle is simply its address. FindListed compares handles against the listed layers
// and never dereferences the number it is given.
LayerHandle HandleOf(const CBaseLayer* layer) { return reinterpret_cast<LayerHandle>(layer); }

}  // namespace

// Only listed layers are taken: a handle the view layer kept after removing its layer, or
// any other number, finds nothing.
CBaseLayer* CVMapControl::FindListed(LayerHandle handle) const {
    // Walks layers_ from the head. The callers here take listMutex_ before calling.
    for (auto* node = layers_.GetHeadPosition(); node; node = node->pNext)
        if (HandleOf(node->data) == handle) return node->data;
    return nullptr;
}

// Counts positions from 0 at the head, so the third node gives 2. A layer that is not listed, or
// null, gives -1.
int CVMapControl::IndexOf(const CBaseLayer* layer) const {
    int index = 0;
    for (auto* node = layers_.GetHeadPosition(); node; node = node->pNext, ++index)
        if (node->data == layer) return index;
    return -1;
}

// Only a shown layer is marked. A null or hidden layer is skipped, so a kept handle that is still
// null can be passed.
void CVMapControl::MarkShown(CBaseLayer* layer) {
    if (layer && layer->IsShown()) layer->MarkForUpdate();
}

// The latch is set only when message 39 was accepted. A refused request leaves it clear, so a
// later data pass asks for a frame again.
void CVMapControl::RequestFrameLatched(int64_t lparam) {
    if (PostMessage(39, 1, lparam)) drawRequestLatch_.store(1);
}

// Returns 0 for an unknown kind name or when creation fails. The layer gets its name, style, data
// engine, hook, clock, camera and host before any lock is taken. It becomes visible to other
// threads only once it is listed.
LayerHandle CVMapControl::AddLayer(void* hook, int updateFlags, int refreshMs, const CVString& name) {
    const tagLayerKind* kind = FindLayerKind(name);
    if (!kind) return 0;
    CBaseLayer* layer = CreateLayerOfKind(*kind);
    if (!layer) return 0;
    CMapControlShared& shared = CMapControlShared::Get();
    layer->SetName(name);
    layer->SetStyle(shared.GetStyle());
    layer->SetDataEngine(shared.GetDataEngine());
    layer->SetUserPointer(hook);
    layer->SetUpdateRule(uint32_t(updateFlags), uint32_t(refreshMs));
    layer->SetTickClock(*clock_);
    layer->SetCamera(&camera_);
    layer->SetMapControl(static_cast<IVMapAnimatorHost*>(this));

    // The data, draw and list mutexes are held together, so the layer joins both layers_ and
    // drawList_ in one step for every reader.
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    layers_.AddTail(layer);
    drawList_.Add(layer, name);
    // Before the data thread can see the layer: the kinds that start hidden.
    KeepHandle(layer, name);
    return HandleOf(layer);
}

// A second layer with one of these names replaces the kept pointer. The earlier layer stays listed
// but can no longer be reached through that pointer.
void CVMapControl::KeepHandle(CBaseLayer* layer, const CVString& name) {
    if (name.Compare("map") == 0) {
        baseMap_ = layer;
    } else if (name.Compare("mappoi") == 0) {
        poi_ = layer;
        layer->SetFlag(1);
    } else if (name.Compare("its") == 0) {
        traffic_ = layer;
        layer->SetShow(0);
    } else if (name.Compare("itsevent") == 0) {
        trafficEvent_ = layer;
        layer->SetShow(0);
        layer->SetFlag(1);
    } else if (name.Compare("tile") == 0) {
        sdkHeatMap_ = layer;
        layer->SetShow(0);
    } else if (name.Compare("heatmap") == 0) {
        heatMap_ = layer;
        layer->SetShow(0);
        layer->SetFlag(0);
    }
}

// A removed layer leaves no kept handle behind that later operations would reach.
void CVMapControl::ForgetHandle(const CBaseLayer* layer) {
    // Every kept slot is checked, so a layer removed under any name leaves no dangling pointer.
    for (CBaseLayer** kept : {&baseMap_, &poi_, &traffic_, &trafficEvent_, &heatMap_, &sdkHeatMap_})
        if (*kept == layer) *kept = nullptr;
}

void CVMapControl::SetLayerVisible(LayerHandle handle, int show) {
    CScopedLocks hold{&listMutex_};
    // kPoiLayerHandle goes straight to the kept POI layer, without a list lookup. An unchanged
    // visibility returns early and asks for no frame.
    CBaseLayer* layer = handle == kPoiLayerHandle ? poi_ : FindListed(handle);
    if (!layer || layer->IsShown() == uint32_t(show)) return;
    layer->SetShow(uint32_t(show));
    if (show) layer->MarkForUpdate();
    RequestFrameLatched(0);
}

int CVMapControl::GetLayerVisible(LayerHandle handle) {
    CScopedLocks hold{&listMutex_};
    const CBaseLayer* layer = FindListed(handle);
    return layer ? int(layer->IsShown()) : 0;
}

void CVMapControl::SetLayerDataFlag(LayerHandle handle, int value) {
    CScopedLocks hold{&listMutex_};
    if (CBaseLayer* layer = FindListed(handle)) layer->SetFlag(uint32_t(value));
}

void CVMapControl::UpdateLayer(LayerHandle handle) {
    CScopedLocks hold{&listMutex_};
    // kAllLayers marks every listed layer that is shown. UpdateAllLayers marks only the kept ones.
    if (handle == kAllLayers) {
        ForEachLayer([](CBaseLayer* layer) { MarkShown(layer); });
        return;
    }
    MarkShown(FindListed(handle));
}

void CVMapControl::UpdateAllLayers() {
    CScopedLocks hold{&listMutex_};
    ForEachKeptLayer([](CBaseLayer* layer) { MarkShown(layer); });
}

int CVMapControl::SwapLayerOrder(LayerHandle a, LayerHandle b) {
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    // An unlisted handle reaches Swap as null. The result is 1 only when Swap reports success.
    return drawList_.Swap(FindListed(a), FindListed(b)) ? 1 : 0;
}

int CVMapControl::RemoveLayer(LayerHandle handle) {
    CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
    CBaseLayer* layer = FindListed(handle);
    // Returns -1 for an unlisted handle, otherwise the layer's index from before it was unlinked.
    // The layer leaves the draw list, the layer list and the kept slots before Release, so nothing
    // still points at it afterwards.
    if (!layer) return -1;
    drawList_.Remove(layer);
    const int index = IndexOf(layer);
    for (auto* node = layers_.GetHeadPosition(); node; node = node->pNext) {
        if (node->data != layer) continue;
        layers_.RemoveAt(node);
        break;
    }
    ForgetHandle(layer);
    layer->Release();
    return index;
}

void CVMapControl::ClearLayer(LayerHandle handle) {
    CScopedLocks hold{&listMutex_};
    if (handle == kAllLayers) {
        ForEachKeptLayer([](CBaseLayer* layer) { layer->ClearData(); });
        return;
    }
    if (CBaseLayer* layer = FindListed(handle)) layer->ClearData();
}

int CVMapControl::GetLayerIndex(LayerHandle handle) {
    CScopedLocks hold{&listMutex_};
    return IndexOf(FindListed(handle));
}

LayerHandle CVMapControl::FindLayerByName(const CVString& name) {
    // An empty name returns kNoLayer without taking the lock. When names repeat, the first match
    // in list order wins.
    if (name.IsEmpty()) return kNoLayer;
    CScopedLocks hold{&listMutex_};
    for (auto* node = layers_.GetHeadPosition(); node; node = node->pNext)
        if (node->data->GetName() == name) return HandleOf(node->data);
    return kNoLayer;
}

int CVMapControl::GetLayerIndexByName(const CVString& name) {
    const LayerHandle layer = FindLayerByName(name);
    // The lookup and the index query each take listMutex_ on their own. If the layer is removed
    // between them, GetLayerIndex returns -1.
    return layer == kNoLayer ? -1 : GetLayerIndex(layer);
}

int64_t CVMapControl::PassLayerData(LayerHandle handle, int64_t a, int64_t b, int64_t c) {
    CScopedLocks hold{&listMutex_};
    CBaseLayer* layer = FindListed(handle);
    return layer ? layer->PassData(a, b, c) : 0;
}

void CVMapControl::ReleaseLayerCache(LayerHandle handle) {
    CScopedLocks hold{&listMutex_};
    if (CBaseLayer* layer = FindListed(handle)) layer->SweepGLCache();
}

void CVMapControl::SetLayerUpdate(LayerHandle handle, int flags, int refreshMs) {
    CScopedLocks hold{&listMutex_};
    if (CBaseLayer* layer = FindListed(handle)) layer->SetUpdateRule(uint32_t(flags), uint32_t(refreshMs));
}

void CVMapControl::SetScene(int scene) {
    // Setting the current scene again does nothing. Only the base map, POI and two traffic layers
    // take the scene as their flag, drop their data and are marked. scene_ is stored after the
    // locks are released.
    if (scene == scene_) return;
    {
        CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
        for (CBaseLayer* layer : {baseMap_, poi_, traffic_, trafficEvent_}) {
            if (!layer) continue;
            layer->SetFlag(uint32_t(scene));
            layer->ClearData();
            layer->MarkForUpdate();
        }
    }
    scene_ = scene;
}

}  // namespace _tavin_framework
