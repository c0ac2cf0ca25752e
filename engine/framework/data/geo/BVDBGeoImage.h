// An image (type 9): a PNG decoded while the block is read.
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CBVDBGeoImage : public CBVDBGeoObj {
public:
    CBVDBGeoImage() { geoType = kBVGeoImage; }
    CBVDBGeoImage(const CBVDBGeoImage& other) : CBVDBGeoObj(other) { *this = other; }
    CBVDBGeoImage& operator=(const CBVDBGeoImage& other);
    ~CBVDBGeoImage() override { Clear(); }

    // Level mask, two values, packed length (byte length << 4 | flags), then the PNG, which
    // must fit in the record and decode (libpng, with the engine's pixel cap; small icons come
    // from CBVDBIconCache). Returns
    // 9 + byte length, or 0 with the image cleared.
    int Read(const uint8_t* record, uint32_t length, uint32_t labelVersion) override;
    int Rarefy(int32_t, _tavin_vi::CVBuffer&) override { return 1; }
    void CopyFrom(const CBVDBGeoObj& other) override;

    // The decoded pixels (rows of 3 or 4 bytes a pixel); 0 when any output is missing or
    // there is no image.
    int GetImageData(const uint8_t** pixels, uint32_t* width, uint32_t* height, uint32_t* depth) const;
    // Takes over pixels allocated with CVMem::Allocate; 0 for a null or empty buffer.
    int SetImageData(uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height, uint32_t depth);
    void Clear();

    uint16_t value1 = 0;
    uint16_t value2 = 0;
    uint32_t packedLength = 0;
    uint8_t* pixels = nullptr;
    uint32_t pixelBytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    _tavin_vi::CVString name;
};

}  // namespace _tavin_framework
