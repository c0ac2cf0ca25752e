/*
 * Turns a tile of colour-map entries into premultiplied RGBA bytes for the engine. Each colour-map
 * entry is converted once into a four-byte pattern, then every pixel copies the pattern of its
 * entry into a block from the engine allocator.
 */
#include "HeatMapSrc/QXTile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vi/vos/VMem.h"

namespace sdk {

using _tavin_vi::CVString;

namespace {

// Premultiplied bytes of one entry; integer steps as the layer undoes them.
std::array<uint8_t, 4> premultipliedBytes(const QXColorMapEntry& color) {
    // Channels are truncated to 0..255 and scaled by alpha with integer division. For example,
    // alpha 0.5 and red 1 give a = 127 and a red byte of 255 x 127 / 255 = 127.
    const int a = int(color.alpha * 255);
    const int r = int(color.red * 255);
    const int g = int(color.green * 255);
    const int b = int(color.blue * 255);
    return {uint8_t(r * a / 255), uint8_t(g * a / 255), uint8_t(b * a / 255), uint8_t(a)};
}

}  // namespace

QXTile::QXTile(int width, int height, std::shared_ptr<const QXColorMap> colorMap, std::vector<uint16_t> colorData)
    : width_(width), height_(height), colorMap_(std::move(colorMap)), colorData_(std::move(colorData)) {}

bool QXTile::toBundle(_tavin_vi::CVBundle& reply) const {
    if (!colorMap_ || colorMap_->empty() || width_ <= 0 || height_ <= 0 ||
        colorData_.size() != size_t(width_) * size_t(height_))
        return false;
    const size_t byteCount = colorData_.size() * 4;
    // CVMem::Allocate takes a 32-bit size.
    if (byteCount > UINT32_MAX) return false;
    auto* pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(byteCount), V_FILE_LINE));
    if (!pixels) return false;

    std::vector<std::array<uint8_t, 4>> bytesOfEntry;
    bytesOfEntry.reserve(colorMap_->size());
    for (const QXColorMapEntry& color : *colorMap_) bytesOfEntry.push_back(premultipliedBytes(color));
    const size_t lastEntry = bytesOfEntry.size() - 1;
    // Entries past the map's end take its last colour. The map was checked to be non-empty, so
    // lastEntry does not wrap.
    for (size_t i = 0; i < colorData_.size(); ++i)
        std::memcpy(pixels + 4 * i, bytesOfEntry[std::min<size_t>(colorData_[i], lastEntry)].data(), 4);

    reply.SetInt(CVString("image_width"), width_);
    reply.SetInt(CVString("image_height"), height_);
    reply.SetHandle(CVString("image_data"), reinterpret_cast<unsigned long>(pixels));
    return true;
}

}  // namespace sdk
