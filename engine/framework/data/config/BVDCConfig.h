// The data configuration store: every configuration record of the map data engine, its
// directories, and the configuration commands 103-116 of the query component.
#pragma once

#include <cstdint>

#include "framework/data/config/BVDCDataBlock.h"
#include "framework/data/config/BVDCDirectory.h"
#include "framework/data/config/BVDCHEMCfg.h"
#include "framework/data/config/BVDCResPack.h"
#include "framework/data/config/BVDCStyleFile.h"
#include "framework/data/config/BVDCTraffic.h"
#include "framework/data/offline/BVDCUserdat.h"
#include "framework/data/config/BVDCVersion.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Created by the query component, which hands its pointer to the datasets and loaders; they
// reach the records directly. The store has no lock: the records that other threads read
// (directory, hot cities, data blocks) guard themselves; the rest are driven by the loader
// under its own lock.
class CBVDCConfig {
public:
    // Command ids.
    enum : int {
        kTakeOverDirectory = 103,       // -> CBVDCDirectory::TakeOver
        kTakeOverHotcity = 104,         // -> CBVDCHotcity::TakeOver
        kTakeOverMapStyle = 105,        // -> the style take-overs
        kTakeOverTrafficStyle = 106,
        kTakeOverSatelliteStyle = 107,
        kGetDirectory = 109,            // out: CBVDCDirectory** receives &directory
        kVerifyResPack = 110,           // -> CBVDCResPack::Verify
        kSetSatellitePlaceholder = 111, // param: tagBVDCDataBlockParam*
        kSetHeatmapPlaceholder = 115,   // param: tagBVDCDataBlockParam*
        kIsHeatMapCity = 116,           // param: const CVBundle*
    };

    CBVDCConfig() = default;
    ~CBVDCConfig() { Clear(); }
    CBVDCConfig(const CBVDCConfig&) = delete;
    CBVDCConfig& operator=(const CBVDCConfig&) = delete;

    // Creates the four directories when missing and loads every record; a record whose file
    // is bad stays empty. 1, or 0 (nothing loaded) when any directory is empty.
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& styleResPath,
             const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot);
    // Empties every record in memory; files are not touched.
    void Clear();
    // Commands 103-116 (table above); any other id, and a null or bad parameter, gives 0.
    int Command(int id, void* param, void* out);

    // The records, in the order they are built (destroyed in reverse).
    CBVDCVersion version;
    CBVDCDirectory directory;
    CBVDCHotcity hotcity;
    CBVDCMapStyle mapStyle;
    CBVDCTrafficStyle trafficStyle;
    CBVDCSatelliteStyle satelliteStyle;
    CBVDCHEMCfg heatMapCities;
    CBVDCWifilog wifiLog;
    CBVDCUserdat userdat;
    CBVDCResPack resPack;
    CBVDCTraffic trafficCities;
};

}  // namespace _tavin_framework
