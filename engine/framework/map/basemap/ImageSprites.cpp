// Pictures carried by the map data, made ready as textures of the owner layer.
#include <cstdio>
#include <cstring>

#include "framework/data/geo/BVDBGeoImage.h"
#include "framework/map/basemap/GridBuilders.h"
#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

constexpr uint32_t kTileImageDataType = 0x10001;

// The smallest power of two not below side (a power of two stays as it is).
uint32_t PowerOfTwoAbove(uint32_t side) {
    uint32_t power = 1;
    while (power < side && power < 0x80000000u) power *= 2;
    return power;
}

// Copies the image's rows into the top-left corner of a power-of-two buffer (one block when
// no padding is needed). Without memory the resource keeps no sizes and no pixels.
void CopyPadded(tagImageRes& image, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    const uint32_t texWidth = PowerOfTwoAbove(width);
    const uint32_t texHeight = PowerOfTwoAbove(height);
    const uint32_t bytesPerPixel = bitsPerPixel / 8;
    const uint64_t bytes = uint64_t(texWidth) * texHeight * bytesPerPixel;
    if (bytes == 0 || bytes > UINT32_MAX) return;
    auto* buffer = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
    if (!buffer) return;
    if (width == texWidth && height == texHeight) {
        std::memcpy(buffer, pixels, size_t(bytes));
    } else {
        std::memset(buffer, 0, size_t(bytes));
        const size_t row = size_t(width) * bytesPerPixel;
        const size_t pitch = size_t(texWidth) * bytesPerPixel;
        for (uint32_t y = 0; y < height; ++y) std::memcpy(buffer + y * pitch, pixels + y * row, row);
    }
    image.width = width;
    image.height = height;
    image.texWidth = texWidth;
    image.texHeight = texHeight;
    image.bitsPerPixel = bitsPerPixel;
    image.pixels = buffer;
}

}  // namespace

_tavin_vi::CVString GridImageName(const CBVDBID& id) {
    char text[160];
    if (id.dataType == kTileImageDataType) {
        std::snprintf(text, sizeof text, "%d_%d_%d_%d_", int(id.coordLevel), int(id.dataType), int(id.tileX),
                      int(id.tileY));
        return _tavin_vi::CVString(text) + id.name1;
    }
    std::snprintf(text, sizeof text, "%d_%d_%d_%d_%d_%d", int(id.coordLevel), int(id.dataType), int(id.bound.left),
                  int(id.bound.right), int(id.bound.top), int(id.bound.bottom));
    return _tavin_vi::CVString(text);
}

void BuildImages(GridDrawObj& object, const CBVDBID& id, const CBVDBGeoLayer& layer, int /*level*/) {
    for (int s = 0; s < layer.GetSetCount(); ++s) {
        const auto& objects = layer.GetSet(s)->GetObjects();
        for (int i = 0; i < objects.GetSize(); ++i) {
            if (!objects[i] || objects[i]->geoType != kBVGeoImage) continue;
            const auto* picture = static_cast<const CBVDBGeoImage*>(objects[i]);
            const uint8_t* pixels = nullptr;
            uint32_t width = 0, height = 0, bitsPerPixel = 0;
            if (!picture->GetImageData(&pixels, &width, &height, &bitsPerPixel) || !pixels) continue;
            tagGridImage* sprite = _tavin_vi::VNew<tagGridImage>(V_FILE_LINE);
            if (!sprite) continue;
            sprite->x = int16_t(picture->value1);
            sprite->y = int16_t(picture->value2);
            CopyPadded(sprite->image, pixels, width, height, bitsPerPixel);
            sprite->name = GridImageName(id);
            // All images of a unit share its name, and so the texture of its first image.
            if (object.owner) object.owner->AddTextureRef(sprite->name, &sprite->image);
            object.images.Add(sprite);
        }
    }
}

}  // namespace _tavin_framework
