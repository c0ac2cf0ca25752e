/*
 * Sets up the configuration records from their folders and routes the query component's
 * configuration commands to the matching record. Init must run first: it creates the folders,
 * loads each record and empties any record whose file fails to load. Clear and the destructor only
 * empty the loaded records in memory. Command switches on the id and passes the call through to
 * that record.
 */
#include "framework/data/config/BVDCConfig.h"

#include <initializer_list>

#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVString;

namespace _tavin_framework {

int CBVDCConfig::Init(const CVString& cfgRoot, const CVString& styleResPath, const CVString& vmpRoot,
                      const CVString& tmpRoot) {
    // The check comes before any folder is made, so an empty path leaves everything untouched.
    if (cfgRoot.IsEmpty() || styleResPath.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty()) return 0;
    // The result of CreateDirectory is not checked; a folder that cannot be made shows up later as
    // failed loads.
    for (const CVString* folder : {&cfgRoot, &styleResPath, &vmpRoot, &tmpRoot})
        if (!_tavin_vi::CVFile::IsDirectoryExist(*folder)) _tavin_vi::CVFile::CreateDirectory(*folder);

    if (!version.Load(cfgRoot)) {
        // A damaged version file is written again with zeros (its folder kept), so the
        // versions of this run's downloads can still be saved.
        version.Clear();
        version.Save();
    }
    if (!directory.Load(cfgRoot)) directory.Clear();
    if (!hotcity.Load(cfgRoot)) hotcity.Clear();
    mapStyle.SetPath(styleResPath);
    resPack.SetPath(styleResPath);
    trafficStyle.SetPath(styleResPath);
    // When the style path cannot be set, the satellite placeholder block is also dropped.
    if (!satelliteStyle.SetPath(styleResPath)) satelliteStyle.dataBlock.Drop();
    // A bad heat-map city file drops its placeholder block too.
    if (!heatMapCities.Load(cfgRoot, nullptr, 0)) heatMapCities.dataBlock.Drop();
    if (!wifiLog.Load(vmpRoot)) wifiLog.Clear();
    if (!userdat.Load(vmpRoot, cfgRoot)) userdat.Clear();
    // Init returns 1 even when records failed to load; those records simply stay empty.
    return 1;
}

void CBVDCConfig::Clear() {
    version.Clear();
    directory.Clear();
    hotcity.Clear();
    satelliteStyle.dataBlock.Drop();
    heatMapCities.dataBlock.Drop();
    wifiLog.Clear();
    userdat.Clear();
}

int CBVDCConfig::Command(int id, void* param, void* out) {
    switch (id) {
        case kTakeOverDirectory: return directory.TakeOver();
        case kTakeOverHotcity: return hotcity.TakeOver();
        case kTakeOverMapStyle: return mapStyle.TakeOver();
        case kTakeOverTrafficStyle: return trafficStyle.TakeOver();
        case kTakeOverSatelliteStyle: return satelliteStyle.TakeOver();
        case kGetDirectory:
            if (!out) return 0;
            *static_cast<CBVDCDirectory**>(out) = &directory;
            return 1;
        case kVerifyResPack: return resPack.Verify();
        case kSetSatellitePlaceholder:
        case kSetHeatmapPlaceholder: {
            const auto* block = static_cast<const tagBVDCDataBlockParam*>(param);
            if (!block) return 0;
            CBVDCDataBlock& target = id == kSetSatellitePlaceholder ? satelliteStyle.dataBlock : heatMapCities.dataBlock;
            // On success the block owns the malloc'd bytes; on 0 they remain the caller's to free.
            return target.Set(block->data, block->size);
        }
        case kIsHeatMapCity: return heatMapCities.IsHeatMapCity(static_cast<const _tavin_vi::CVBundle*>(param));
        default: return 0;
    }
}

}  // namespace _tavin_framework
