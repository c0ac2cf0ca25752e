/*
 * Reads and validates the city file's header, its layer headers and its index tables. Parsing
 * gives each header layer entry its run of display levels, so that a display level can be mapped
 * to a layer.
 */
#include "framework/data/vmap/BVMDCityFile.h"

#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {
namespace {

constexpr char kMagic[] = "TAVIN";
constexpr uint32_t kFormat = 1000;

}  // namespace

// An empty name is refused, and any character outside ASCII letters, digits, '_' and '-' refuses
// the whole name.
bool BVMDIsPlainCityName(const _tavin_vi::CVString& name) {
    if (name.IsEmpty()) return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const unsigned short c = name.GetAt(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        if (!plain) return false;
    }
    return true;
}

// The header is parsed into a local copy, so this changes only on success; the Clear beforehand
// leaves it cleared on every failure.
int CBVMDInfo::Parse(const uint8_t* bytes, uint32_t length) {
    Clear();
    if (!bytes || length < kSize) return 0;
    CBVMDInfo info;
    // Only 32 bytes go into the 33-byte field, whose last byte stays zero, so check is always
    // NUL-terminated.
    std::memcpy(info.check, bytes, 32);
    info.cityId = BVReadU32(bytes + 52);
    info.format = BVReadU32(bytes + 56);
    info.dataVersion = BVReadU32(bytes + 60);
    // The magic's terminator must lie inside its 16-byte field.
    if (info.format != kFormat || std::memcmp(bytes + 64, kMagic, sizeof kMagic) != 0) return 0;
    for (int i = 0; i < 4; ++i) info.area[i] = BVReadU32(bytes + 96 + 4 * i);
    info.left = int32_t(BVReadU32(bytes + 112));
    info.bottom = int32_t(BVReadU32(bytes + 116));
    info.right = int32_t(BVReadU32(bytes + 120));
    info.top = int32_t(BVReadU32(bytes + 124));
    info.minLevel = BVReadU16(bytes + 128);
    info.maxLevel = BVReadU16(bytes + 130);
    info.layerCount = BVReadU32(bytes + 132);
    if (info.right <= info.left || info.top <= info.bottom || info.maxLevel < info.minLevel) return 0;
    // kMaxLayers is (256 - 136) / 8 = 15, so every entry lies inside the 256 bytes checked above.
    if (info.layerCount == 0 || info.layerCount > info.maxLevel || info.layerCount > kMaxLayers) return 0;
    for (uint32_t i = 0; i < info.layerCount; ++i) {
        const uint8_t* entry = bytes + 136 + 8 * i;
        CBVMDIdxLayer& layer = info.layers[i];
        layer.offset = BVReadU32(entry);
        layer.dataLevel = BVReadU16(entry + 4);
        layer.levelCount = BVReadU16(entry + 6);
        if (layer.levelCount == 0) return 0;
    }
    int next = info.minLevel;
    // Example: with minimum level 3, entry 1 holding 4 levels and entry 0 holding 5, entry 1 gets
    // levels 3..6 and entry 0 gets levels 7..11.
    for (int i = int(info.layerCount) - 1; i >= 0; --i) {
        info.layers[i].firstLevel = next;
        next += info.layers[i].levelCount;
        info.layers[i].lastLevel = next - 1;
    }
    *this = info;
    return 1;
}

int CBVMDInfo::FindLayer(int level) const {
    if (layerCount == 0) return -1;
    if (level < minLevel) level = minLevel;
    if (level > maxLevel) level = maxLevel;
    // The scan starts at the last entry, which holds the lowest levels; the result is -1 when no
    // run holds the clamped level.
    for (int i = int(layerCount) - 1; i >= 0; --i)
        if (level >= layers[i].firstLevel && level <= layers[i].lastLevel) return i;
    return -1;
}

CBVMDIdxObj::~CBVMDIdxObj() { _tavin_vi::CVMem::Deallocate(bytes_); }

uint8_t* CBVMDIdxObj::Allocate(uint8_t kind, uint16_t size) {
    _tavin_vi::CVMem::Deallocate(bytes_);
    kind_ = kind;
    size_ = 0;
    // At least one byte is allocated, so a zero size still yields a non-null pointer, and size_
    // stays 0 if the allocation fails.
    bytes_ = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(size ? size : 1, V_FILE_LINE));
    if (bytes_) size_ = size;
    return bytes_;
}

bool CBVMDIdxObj::Entry(uint32_t i, uint32_t& out) const {
    // A partial trailing entry cannot be read: a 10-byte table gives entries 0 and 1 only.
    if (!bytes_ || i >= size_ / 4u) return false;
    out = BVReadU32(bytes_ + 4 * i);
    return true;
}

int CBVMDLayer::Parse(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length < kSize) return 0;
    for (int i = 0; i < 8; ++i) {
        counts[i] = bytes[i];
        if (counts[i] == 0) return 0;
    }
    kept = BVReadU32(bytes + 8);
    if (kept == 0) kept = kBVMDAbsent;
    blockSetCount = BVReadU32(bytes + 12);
    tableOffset = BVReadU32(bytes + 16);
    // Table sizes are 16-bit in the format: a table that would wrap is refused, not cut.
    if (blockSetCount == 0 || blockSetCount > 0xFFFF / 4) return 0;
    for (int depth = 1; depth <= 3; ++depth)
        if (TableSize(depth) == 0) return 0;
    return 1;
}

tagBVGridCounts CBVMDLayer::GridCounts() const {
    tagBVGridCounts grid;
    for (int d = 0; d < 4; ++d) {
        grid.x[d] = counts[2 * d];
        grid.y[d] = counts[2 * d + 1];
    }
    return grid;
}

uint16_t CBVMDLayer::TableSize(int depth) const {
    if (depth < 1 || depth > 3) return 0;
    // Two bytes multiplied give at most 255 × 255, so this cannot overflow. For example, 200 by
    // 100 gives 80000, which is above 0xFFFF, so 0 is returned and Parse refuses the layer.
    const uint32_t bytes = 4u * counts[2 * depth] * counts[2 * depth + 1];
    return bytes <= 0xFFFF ? uint16_t(bytes) : 0;
}

}  // namespace _tavin_framework
