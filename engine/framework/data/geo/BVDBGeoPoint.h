// Points and point labels (geometry type 3).
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"

namespace _tavin_framework {

// A point in world units. Its record is 9 bytes: level mask, x, y.
class CBVDBGeoMPoint : public CBVDBGeoObj {
public:
    // 9, or 0 (x and y zeroed) for a record of 8 bytes or fewer.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    int Rarefy(int32_t, _tavin_vi::CVBuffer&) override { return 1; }
    void CopyFrom(const CBVDBGeoObj& other) override;

    uint32_t x = 0;
    uint32_t y = 0;
};

// A named point: a POI or place label with a style, a priority and a rank.
class CBVDBGeoMPointLable : public CBVDBGeoMPoint {
public:
    static constexpr int kTextUnits = 23;  // 46 bytes of UTF-16LE
    static constexpr uint8_t kNoRank = 255;

    CBVDBGeoMPointLable() { geoType = kBVGeoPointLable; }
    // Label version 1000 and at least 20 bytes, else 0 with the label zeroed. The rank comes
    // from the low nibble of the rank byte in data mode 1, the high nibble otherwise; a nibble
    // without bit 3 leaves the rank at kNoRank (the set then does not list the label).
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    void CopyFrom(const CBVDBGeoObj& other) override;

    uint32_t styleId = 0;
    uint32_t valueB = 0;
    uint32_t valueA = 0;
    uint16_t priority = 0;
    uint8_t rank = kNoRank;
    uint16_t zero = 0;
    uint16_t labelVersion = 0;
    uint16_t text[kTextUnits] = {};  // zero-terminated when shorter than 46 bytes

private:
    void Zero();
};

}  // namespace _tavin_framework
