/*
 * Maps layer names to components through a fixed table and builds layers from it. Creation
 * registers the kind's factory, asks the component server for the component under an interface
 * name derived from the component name, and casts the returned interface to a layer.
 */
#include "framework/map/control/LayerKinds.h"

#include <string>

#include "framework/map/basemap/GridLayer.h"
#include "framework/map/ground/GroundLayer.h"
#include "framework/map/heatmap/HeatmapLayer.h"
#include "framework/map/heatmap/SDKHeatMapLayer.h"
#include "framework/map/labels/PoiMarkLayer.h"
#include "framework/map/traffic/TrafficEventLayer.h"
#include "framework/map/traffic/TrafficLayer.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

// Kinds without a factory here are made by whatever component has been registered under
// their name.
const tagLayerKind kLayerKinds[] = {
    {"map", "tavin_map_vbaselayer_0", CreateLayerInstance<CGridLayer>},
    {"mappoi", "tavin_map_vbasepoilayer_0", CreateLayerInstance<CPoiMarkLayer>},
    {"its", "tavin_map_vtrafficlayer_0", CreateLayerInstance<CTrafficLayer>},
    {"itsevent", "tavin_map_vtrafficeventlayer_0", CreateLayerInstance<CTrafficEventLayer>},
    {"heatmap", "tavin_map_vheatmaplayer_0", CreateLayerInstance<CHeatmapLayer>},
    {"ground", "tavin_map_vgroundlayer_0", CreateLayerInstance<CGroundLayer>},
    {"tile", "tavin_map_vsdkheatmaplayer_0", CreateLayerInstance<CSDKHeatMapLayer>},
};

// "tavin_map_vbaselayer_0" -> "tavin_map_vbaselayer_control".
CVString InterfaceNameOf(const char* component) {
    std::string name(component);
    // Replaces the last two characters whatever they are; every name in the table ends in "_0".
    name.replace(name.size() - 2, 2, "_control");
    return CVString(name.c_str());
}

}  // namespace

const tagLayerKind* FindLayerKind(const CVString& name) {
    // Linear, exact comparison; the first matching entry wins.
    for (const tagLayerKind& kind : kLayerKinds)
        if (name.Compare(kind.name) == 0) return &kind;
    return nullptr;
}

CBaseLayer* CreateLayerOfKind(const tagLayerKind& kind) {
    const CVString component(kind.component);
    // Registration is attempted on every creation, not once.
    if (kind.factory) _tavin_vi::CVComServer::RegisterComponent(component, kind.factory);
    IVInterface* created = nullptr;
    // Both a failing code and a success with no interface give null.
    if (_tavin_vi::CVComServer::CreateInstance(component, InterfaceNameOf(kind.component), &created) !=
            _tavin_vi::kVComOk ||
        !created)
        return nullptr;
    // Every component registered under a layer kind's name is a layer.
    return static_cast<CBaseLayer*>(created);
}

}  // namespace _tavin_framework
