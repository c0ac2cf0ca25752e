// Regions: 2-D (type 7) and 3-D with a height (type 8). Rings are stored closed.
#pragma once

#include "framework/data/geo/BVDBGeoArc.h"

namespace _tavin_framework {

class CBVDBGeoBRegion2D : public CBVDBGeoPoints16 {
public:
    CBVDBGeoBRegion2D() { geoType = kBVGeoRegion2D; }
    // Level mask and (length - 1) / 4 pairs with z = height; the first point is appended
    // when the last differs from it. Returns 1 + 4P; 0 for an empty record or no memory.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    // Copies a region of the same geometry type (2-D to 2-D, 3-D to 3-D).
    void CopyFrom(const CBVDBGeoObj& other) override;

    uint16_t height = 0;
};

class CBVDBGeoBRegion3D : public CBVDBGeoBRegion2D {
public:
    CBVDBGeoBRegion3D() { geoType = kBVGeoRegion3D; }
    // Height, then a 2-D region record that must use every remaining byte: length, or 0.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
};

}  // namespace _tavin_framework
