// Identifier of one unit of map data (a vector-map index node or data block, a traffic,
// satellite or heat-map tile) and the common root of the data objects.
#pragma once

#include <cstdint>

#include "vi/vos/VGeometry.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Root of the engine's data objects (geometry, sets, layers, entities).
class CBVDBBase {
public:
    virtual ~CBVDBBase() = default;
};

// Data type values shared by the identifiers and the query component.
enum : uint32_t {
    kBVDataTypeVectorMap = 1,
    kBVDataTypeTraffic = 16,
    kBVDataTypeSatellite = 256,
    kBVDataTypeSatelliteRoads = 257,
    kBVDataTypeHeatmap = 0x1000001,
};

// A plain value: copied by value, stored by value in arrays and entities. The flag byte and
// the counter are copied but never compared. Not shared between threads without a lock.
class CBVDBID {
public:
    CBVDBID() = default;
    CBVDBID(const CBVDBID& other) { *this = other; }
    CBVDBID& operator=(const CBVDBID& other);
    ~CBVDBID() { Init(); }

    // Numbers, bound and names 3 and 4 back to their initial values; names 1 and 2 stay. 1.
    int Init();

    bool operator==(const CBVDBID& other) const;
    bool operator!=(const CBVDBID& other) const { return !(*this == other); }
    // Version, level and the four index numbers equal; false for null, true for itself.
    bool IsSameIndexPath(const CBVDBID* other) const;
    // Version, level and tile x and y equal; false for null, true for itself.
    bool IsSameTile(const CBVDBID* other) const;

    // Key formatters: each overwrites out and returns 1.
    int GetUnitKey(_tavin_vi::CVString& out) const;         // "1" level(<=20) bs b p d, blanks as '0'
    int GetDataKey(_tavin_vi::CVString& out) const;         // "1" data level bs b p d, blanks as '0'
    int GetVersionKey(_tavin_vi::CVString& out) const;      // version
    int GetTrafficTileKey(_tavin_vi::CVString& out) const;  // x_y_base,auxB,auxA
    int GetTrafficLevelKey(_tavin_vi::CVString& out) const; // base_x_y
    int GetTileKey(_tavin_vi::CVString& out) const;         // x_y
    int GetSatelliteKey(_tavin_vi::CVString& out) const;    // level_x_y
    int GetHeatmapKey(_tavin_vi::CVString& out, int heatmapType) const;  // x_y_level(<=17)_type

    uint32_t version = 0;
    uint32_t auxA = 0;
    uint32_t auxB = 0;
    uint32_t reserved = 0;
    uint32_t dataType = 0;
    uint8_t indexKind = 0;   // 1 block set, 2 block, 3 parcel, 4 data block
    int8_t dataLevel = -1;   // file layer's data level, or the level-table row of a tile
    int8_t baseLevel = 0;    // lowest level of the unit's band; level masks count from it
    int8_t coordLevel = 0;   // one local unit = 2^(18 - coordLevel) world units
    int8_t level = 0;        // display level
    uint8_t flag = 255;      // requested level, stored by the enumerators
    uint8_t spare = 0;
    uint32_t index[4] = {0, 0, 0, 0};
    uint32_t tileX = 0;
    uint32_t tileY = 0;
    _tavin_vi::CVString name1;
    _tavin_vi::CVRect bound;         // (left, bottom) is the origin of the local coordinates
    _tavin_vi::CVString name2;
    uint32_t counter = 0;
    _tavin_vi::CVString name3;
    _tavin_vi::CVString name4;
};

}  // namespace _tavin_framework
