// The offline traffic city file ("<city>.dat_svc" in vmpRoot + "traffic/"): a city's
// traffic geometry records in one file, indexed by level and tile.
#pragma once

#include <cstdint>

#include "vi/vos/VGeometry.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

class CBVDCConfig;

// The 152-byte header, little-endian and packed in the file:
//   0 32 kept, 32 city name (8-bit, zero-terminated in its field), 64 u16 fv, 66 u16 gv,
//   68 u16 row count R (<= 8), 70 i16 first row level F, 72 i16 block count K, 74 i32 left,
//   78 bottom, 82 right, 86 top, 90 30 kept, 120 MD5 text (32 hexadecimal characters).
// Then R rows of {u16 x0, y0, X, Y; u32 base} (row r: base level F + r) and K i32 block
// offsets from byte 152 (0 or less: no block); blocks are tile records.
struct _OfflineFileHeader_ {
    static constexpr uint32_t kSize = 152;
    static constexpr uint32_t kMaxRows = 8;
    static constexpr uint32_t kRowSize = 12;

    // 0 for fewer than 152 bytes; else 1.
    int Init(const uint8_t* bytes, uint32_t length);
    // The name's bytes up to its terminator (or the field's end), as code page 0 text.
    _tavin_vi::CVString Name() const;
    _tavin_vi::CVString Md5() const;

    uint8_t kept[32] = {};
    char name[32] = {};
    uint16_t fv = 0;
    uint16_t gv = 0;
    uint16_t rowCount = 0;
    int16_t firstLevel = 0;
    int16_t blockCount = 0;
    _tavin_vi::CVRect bound;
    uint8_t kept2[30] = {};
    char md5[32] = {};
};

struct tagOfflineRow {
    uint16_t x0 = 0, y0 = 0, spanX = 0, spanY = 0;
    uint32_t base = 0;
};

// One open city file. Header, rows and block offsets are read (and checked against the file)
// by Open; blocks by key. No lock of its own.
class CTrafficOfflineDataFileReader {
public:
    CTrafficOfflineDataFileReader() = default;
    CTrafficOfflineDataFileReader(const CTrafficOfflineDataFileReader&) = delete;
    CTrafficOfflineDataFileReader& operator=(const CTrafficOfflineDataFileReader&) = delete;
    virtual ~CTrafficOfflineDataFileReader();

    // folder + city + ".dat_svc": 1 when its header, rows and offsets read whole and hold
    // (at most 8 rows, a block count of 0 or more); else 0 and closed.
    int Open(const _tavin_vi::CVString& folder, int32_t city);
    void Close();
    // The record of the tile named by the key "base_x_y" (a new block from the engine's
    // allocator the caller frees): 1, or 0 when the tile lies outside the rows, has no block,
    // the block does not lie inside the file or its record is not of that tile.
    int ReadBlock(const _tavin_vi::CVString& key, uint8_t** outData, int* outLength);

    const _OfflineFileHeader_& Header() const { return header_; }

private:
    _tavin_vi::CVString path_;
    _tavin_vi::CVFile file_;
    uint32_t fileSize_ = 0;
    _OfflineFileHeader_ header_;
    tagOfflineRow rows_[_OfflineFileHeader_::kMaxRows];
    int32_t* offsets_ = nullptr;  // counted block of K
};

// The readers of the cities opened so far, found through the offline traffic city list.
// Used under the offline downloads' locks.
class CTrafficOfflineReaderSet {
public:
    CTrafficOfflineReaderSet() = default;
    CTrafficOfflineReaderSet(const CTrafficOfflineReaderSet&) = delete;
    CTrafficOfflineReaderSet& operator=(const CTrafficOfflineReaderSet&) = delete;
    ~CTrafficOfflineReaderSet() { Clear(); }

    // 1 for a folder and a configuration; else 0.
    int Init(const _tavin_vi::CVString& folder, CBVDCConfig* config);
    // The tile's record from the file of the city that serves it; 1 or 0 as ReadBlock.
    int Read(const _tavin_vi::CVString& key, uint8_t** outData, int* outLength);
    // Closes one city's reader (its file is about to go).
    void Forget(int32_t city);
    void Clear();

private:
    _tavin_vi::CVString folder_;
    CBVDCConfig* config_ = nullptr;
    _tavin_vi::CVMapPtrToPtr readers_{10};  // city id -> counted block of one reader
};

// "base_x_y" split into its three decimal numbers: exactly two '_' and nothing else.
bool BVIDSplitLevelKey(const _tavin_vi::CVString& key, int32_t& level, int32_t& x, int32_t& y);

// The digest an offline traffic file carries at 120: over its bytes from 152, or for a
// file of 614553 bytes or more over three 204800-byte samples (from 152, from 152 +
// (size - 152) / 3 and the last ones). The 32 lower-case hexadecimal digits; empty when the
// file cannot be read.
_tavin_vi::CVString BVIDOfflineFileDigest(const _tavin_vi::CVString& path);

}  // namespace _tavin_framework
