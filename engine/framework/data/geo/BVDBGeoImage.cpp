/*
 * Image objects own a decoded pixel buffer. Read decodes the record's PNG bytes through the icon
 * cache and hands the result to SetImageData, which takes ownership. Copies duplicate the pixels
 * into a buffer of their own.
 */
#include "framework/data/geo/BVDBGeoImage.h"

#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBIconCache.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVMem;

namespace _tavin_framework {

CBVDBGeoImage& CBVDBGeoImage::operator=(const CBVDBGeoImage& other) {
    if (this == &other) return *this;
    Clear();
    CBVDBGeoObj::operator=(other);
    value1 = other.value1;
    value2 = other.value2;
    packedLength = other.packedLength;
    name = other.name;
    // A source without pixels leaves this one without pixels too.
    if (!other.pixels || other.pixelBytes == 0) return *this;
    auto* copy = static_cast<uint8_t*>(CVMem::Allocate(other.pixelBytes, V_FILE_LINE));
    if (!copy) return *this;
    std::memcpy(copy, other.pixels, other.pixelBytes);
    SetImageData(copy, other.pixelBytes, other.width, other.height, other.depth);
    return *this;
}

void CBVDBGeoImage::Clear() {
    CVMem::Deallocate(pixels);
    pixels = nullptr;
    pixelBytes = width = height = depth = 0;
    value1 = value2 = 0;
    packedLength = 0;
}

int CBVDBGeoImage::Read(const uint8_t* record, uint32_t length, uint32_t) {
    Clear();
    // Header: the mask, two u16 values, then a u32 whose upper 28 bits are the PNG byte count;
    // 0x120 means 18 bytes.
    if (!record || length < 9) return 0;
    levelMask = record[0];
    value1 = BVReadU16(record + 1);
    value2 = BVReadU16(record + 3);
    packedLength = BVReadU32(record + 5);
    const uint32_t pngBytes = packedLength >> 4;
    // length is at least 9 here, so length - 9 cannot wrap.
    if (pngBytes > length - 9) {
        Clear();
        return 0;
    }
    uint32_t size = 0, w = 0, h = 0, d = 0;
    uint8_t* decoded = CBVDBIconCache::Decode(record + 9, pngBytes, &size, &w, &h, &d);
    if (!decoded || !SetImageData(decoded, size, w, h, d)) {
        // On failure the decoded buffer is freed here, since SetImageData takes no ownership when
        // it returns 0.
        CVMem::Deallocate(decoded);
        Clear();
        return 0;
    }
    // Bytes after the PNG data are not counted.
    return int(9 + pngBytes);
}

void CBVDBGeoImage::CopyFrom(const CBVDBGeoObj& other) {
    if (other.geoType == kBVGeoImage) *this = static_cast<const CBVDBGeoImage&>(other);
}

int CBVDBGeoImage::GetImageData(const uint8_t** out, uint32_t* w, uint32_t* h, uint32_t* d) const {
    // Hands out the object's own buffer, not a copy.
    if (!out || !w || !h || !d || !pixels) return 0;
    *out = pixels;
    *w = width;
    *h = height;
    *d = depth;
    return 1;
}

int CBVDBGeoImage::SetImageData(uint8_t* data, uint32_t size, uint32_t w, uint32_t h, uint32_t d) {
    if (!data || size == 0) return 0;
    // Setting the current buffer again keeps it; otherwise the old one is freed and data becomes
    // owned.
    if (data != pixels) CVMem::Deallocate(pixels);
    pixels = data;
    pixelBytes = size;
    width = w;
    height = h;
    depth = d;
    return 1;
}

}  // namespace _tavin_framework
