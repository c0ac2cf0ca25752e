// The layout of a local vector-map city file (".dat"): the 256-byte header with its layer
// entries, the 64-byte layer headers and the index tables of file offsets. Every reader here
// checks its bytes before use; a damaged structure is refused, never half read.
//
//   header @0:  char[32] MD5 hex; 20 reserved; u32 city id @52; u32 format 1000 @56;
//               u32 data version @60; "TAVIN" NUL-terminated in 16 bytes @64; 16 kept;
//               4 x u32 @96; i32 left, bottom, right, top @112; u16 min, max level @128;
//               u32 layer count N @132; N x {u32 offset; u16 data level; u16 levels} @136
//   layer @off: u8 block sets x, y; blocks x, y; parcels x, y; data blocks x, y; u32 kept;
//               u32 block-set count; u32 layer-table offset; 44 reserved
//   tables:     u32 file offsets; 0xFFFFFFFF absent; in a parcel table 0 = a block without data
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

constexpr uint32_t kBVMDAbsent = 0xFFFFFFFF;

// City file stems come from the server's directory: only plain names ([A-Za-z0-9_-]+) may
// become paths.
bool BVMDIsPlainCityName(const _tavin_vi::CVString& name);

// One layer entry of the header, with the run of display levels it serves.
struct CBVMDIdxLayer {
    uint32_t offset = 0;
    uint16_t dataLevel = 0;
    uint16_t levelCount = 0;
    int firstLevel = 0;  // runs are dealt from the last entry up, from the minimum level
    int lastLevel = 0;
};

// The 256-byte header.
struct CBVMDInfo {
    static constexpr uint32_t kSize = 256;
    static constexpr uint32_t kMaxLayers = (kSize - 136) / 8;  // the entries stay in the header

    // 1 when the header holds format 1000, the magic, ordered bounds and levels and N usable
    // layer entries; 0 (this left cleared) otherwise.
    int Parse(const uint8_t* bytes, uint32_t length);
    void Clear() { *this = CBVMDInfo(); }
    // The entry whose run holds level (clamped into [min, max]), scanning from the last; -1.
    int FindLayer(int level) const;

    char check[33] = {};
    uint32_t cityId = 0;
    uint32_t format = 0;
    uint32_t dataVersion = 0;
    uint32_t area[4] = {};
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    uint16_t minLevel = 0;
    uint16_t maxLevel = 0;
    uint32_t layerCount = 0;
    CBVMDIdxLayer layers[kMaxLayers];
};

// An index table read from the file: entry i is there when 4i is below its byte size.
class CBVMDIdxObj : public CBVDBBase {
public:
    // The layer table, then the tables below it.
    enum : uint8_t { kLayer = 1, kBlockSet = 2, kBlock = 3, kParcel = 4 };

    CBVMDIdxObj() = default;
    CBVMDIdxObj(const CBVMDIdxObj&) = delete;
    CBVMDIdxObj& operator=(const CBVMDIdxObj&) = delete;
    ~CBVMDIdxObj() override;

    // Room for size bytes (size < 65536: the format holds table sizes in 16 bits); null on
    // exhaustion.
    uint8_t* Allocate(uint8_t kind, uint16_t size);
    // Entry i into out: false when the table is too short.
    bool Entry(uint32_t i, uint32_t& out) const;
    uint8_t GetKind() const { return kind_; }
    uint16_t GetSize() const { return size_; }

private:
    uint8_t kind_ = 0;
    uint16_t size_ = 0;
    uint8_t* bytes_ = nullptr;
};

// A 64-byte layer header and the layer table it points at.
class CBVMDLayer {
public:
    static constexpr uint32_t kSize = 64;

    // 1 for a header whose grid counts are all non-zero and whose tables fit in 16-bit sizes.
    int Parse(const uint8_t* bytes, uint32_t length);
    // The grid counts at the four index depths, as the enumerator walks them.
    tagBVGridCounts GridCounts() const;
    // Byte size of the table one depth below the layer table: 1 block-set table, 2 block
    // table, 3 parcel table.
    uint16_t TableSize(int depth) const;

    uint8_t counts[8] = {};  // x, y per depth
    uint32_t kept = kBVMDAbsent;
    uint32_t blockSetCount = 0;
    uint32_t tableOffset = 0;
    CBVMDIdxObj table;  // the layer table, read at open
};

}  // namespace _tavin_framework
