// The layer kinds a map control can add by name, the components that make them, and the
// factory shape every layer component shares.
#pragma once

#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// A layer name, the component registered for it, and the component's factory (null while
// the layer's own code does not provide one: the component must then be registered by
// whoever provides it).
struct tagLayerKind {
    const char* name;
    const char* component;
    _tavin_vi::VCreateInstanceFn factory;
};

// The kind of a layer name ("map", "mappoi", "its", "itsevent", "heatmap", "ground",
// "tile"), or null.
const tagLayerKind* FindLayerKind(const _tavin_vi::CVString& name);

// Registers the kind's factory when it has one (an earlier registration of the name stays)
// and creates its component for the interface named like it with "_control" for "_0".
// Null when the component is unknown or refuses.
CBaseLayer* CreateLayerOfKind(const tagLayerKind& kind);

// The factory of a layer component: one counted Layer asked for the interface, which adds
// its first reference; on failure the layer is destroyed and *out is null.
template <class Layer>
uint32_t CreateLayerInstance(const _tavin_vi::CVString& interfaceName, IVInterface** out) {
    if (!out) return _tavin_vi::kVComNoInterface;
    Layer* layer = _tavin_vi::VNew<Layer>(V_FILE_LINE);
    if (!layer) {
        *out = nullptr;
        return _tavin_vi::kVComUnexpected;
    }
    const uint32_t result = layer->QueryInterface(interfaceName, out);
    if (result != _tavin_vi::kVComOk) {
        _tavin_vi::VDelete(layer);
        *out = nullptr;
    }
    return result;
}

}  // namespace _tavin_framework
