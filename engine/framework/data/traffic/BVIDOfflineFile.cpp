/*
 * Reads a city's offline traffic file. The file holds a fixed header, then one row per level that
 * gives a tile range and a base, then a table of 4-byte block offsets measured from the end of the
 * header. A reader opens one file and turns a "level_x_y" key into a row, a block index and a byte
 * range, and checks that the block's tile record covers that very square. The reader set keeps one
 * open reader per city, found through the configuration's city lookup and opened on first use. A
 * digest helper hashes the body after the header, either whole or as three samples.
 */
#include "framework/data/traffic/BVIDOfflineFile.h"

#include <cstdio>
#include <cstring>

#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCDigest.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/traffic/BVIDTileRecord.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr uint32_t kSampledFrom = 614553;
constexpr uint32_t kSample = 204800;

CVString FixedText(const char* field, size_t size) {
    // Copies at most 32 bytes, stopping at the first zero, so a field with no terminator still
    // makes a bounded string.
    char text[33] = {};
    size_t n = 0;
    while (n < size && n < sizeof text - 1 && field[n]) ++n;
    std::memcpy(text, field, n);
    return CVString(text);
}

bool ParseDecimal(const CVString& text, int first, int last, int32_t& out) {
    // Takes the half-open range [first, last) and at most 10 characters, sign included; "-" alone
    // is refused, "-5" gives -5.
    if (first >= last || last - first > 10) return false;
    int64_t value = 0;
    bool negative = false;
    for (int i = first; i < last; ++i) {
        const unsigned short c = text.GetAt(i);
        if (i == first && c == '-' && last - first > 1) {
            negative = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    // The 64-bit sum cannot overflow for 10 characters, and anything outside int32 is refused.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = int32_t(value);
    return true;
}

// The plane square of the tile (x, y) at a base level.
_tavin_vi::CVRect TileRect(int level, int32_t x, int32_t y) {
    // The products are taken in 64 bits before narrowing to the rectangle's 32-bit fields.
    const int64_t size = BVDCTrafficTileSize(level);
    _tavin_vi::CVRect rect;
    rect.left = int32_t(size * x);
    rect.bottom = int32_t(size * y);
    rect.right = int32_t(size * x + size);
    rect.top = int32_t(size * y + size);
    return rect;
}

}  // namespace

int _OfflineFileHeader_::Init(const uint8_t* bytes, uint32_t length) {
    // The layout is fixed: 32 bytes, the 32-byte name, three u16 and two i16 fields, the four u32
    // bounds at 74, 30 bytes, and a 32-byte MD5 text at 120.
    if (!bytes || length < kSize) return 0;
    std::memcpy(kept, bytes, 32);
    std::memcpy(name, bytes + 32, 32);
    fv = BVReadU16(bytes + 64);
    gv = BVReadU16(bytes + 66);
    rowCount = BVReadU16(bytes + 68);
    firstLevel = BVReadI16(bytes + 70);
    blockCount = BVReadI16(bytes + 72);
    bound.left = int32_t(BVReadU32(bytes + 74));
    bound.bottom = int32_t(BVReadU32(bytes + 78));
    bound.right = int32_t(BVReadU32(bytes + 82));
    bound.top = int32_t(BVReadU32(bytes + 86));
    std::memcpy(kept2, bytes + 90, 30);
    std::memcpy(md5, bytes + 120, 32);
    return 1;
}

CVString _OfflineFileHeader_::Name() const { return FixedText(name, sizeof name); }

CVString _OfflineFileHeader_::Md5() const { return FixedText(md5, sizeof md5); }

bool BVIDSplitLevelKey(const CVString& key, int32_t& level, int32_t& x, int32_t& y) {
    const int first = key.Find(uint16_t('_'));
    if (first < 0) return false;
    const int second = key.Find(uint16_t('_'), first + 1);
    // Exactly two '_' are required: "12_345_678" gives level 12, x 345, y 678, while "12_3_4_5" is
    // refused.
    if (second < 0 || key.Find(uint16_t('_'), second + 1) >= 0) return false;
    return ParseDecimal(key, 0, first, level) && ParseDecimal(key, first + 1, second, x) &&
           ParseDecimal(key, second + 1, key.GetLength(), y);
}

CVString BVIDOfflineFileDigest(const CVString& path) {
    _tavin_vi::CVFile file;
    if (!file.Open(path, _tavin_vi::kVFileRead)) return CVString();
    const uint32_t size = file.GetLength();
    // A file no larger than the header has no body to hash and gives an empty string.
    if (size <= _OfflineFileHeader_::kSize) return CVString();
    char digest[33] = {};
    int made = 0;
    // Files of at least kSampledFrom bytes are hashed as three kSample pieces: just after the
    // header, a third of the way into the body, and the last kSample bytes.
    if (size >= kSampledFrom) {
        const tagBVDCPiece samples[] = {{_OfflineFileHeader_::kSize, kSample},
                                        {_OfflineFileHeader_::kSize + (size - _OfflineFileHeader_::kSize) / 3, kSample},
                                        {size - kSample, kSample}};
        made = BVDCPiecesDigest(file, samples, 3, digest);
    } else {
        const tagBVDCPiece whole = {_OfflineFileHeader_::kSize, size - _OfflineFileHeader_::kSize};
        made = BVDCPiecesDigest(file, &whole, 1, digest);
    }
    return made ? CVString(digest) : CVString();
}

CTrafficOfflineDataFileReader::~CTrafficOfflineDataFileReader() { Close(); }

void CTrafficOfflineDataFileReader::Close() {
    file_.Close();
    _tavin_vi::VDelete(offsets_);
    offsets_ = nullptr;
    header_ = _OfflineFileHeader_();
    fileSize_ = 0;
}

int CTrafficOfflineDataFileReader::Open(const CVString& folder, int32_t city) {
    Close();
    char name[32];
    // The file is "<city>.dat_svc" inside folder, so folder must end with its separator.
    std::snprintf(name, sizeof name, "%d.dat_svc", int(city));
    path_ = folder + name;
    if (!file_.Open(path_, _tavin_vi::kVFileRead)) return 0;
    fileSize_ = file_.GetLength();
    uint8_t head[_OfflineFileHeader_::kSize];
    if (file_.Read(head, sizeof head) != sizeof head || !header_.Init(head, sizeof head) ||
        header_.rowCount > _OfflineFileHeader_::kMaxRows || header_.blockCount < 0) {
        Close();
        return 0;
    }
    uint8_t rows[_OfflineFileHeader_::kMaxRows * _OfflineFileHeader_::kRowSize];
    const uint32_t rowBytes = header_.rowCount * _OfflineFileHeader_::kRowSize;
    if (file_.Read(rows, rowBytes) != rowBytes) {
        Close();
        return 0;
    }
    for (uint32_t r = 0; r < header_.rowCount; ++r) {
        const uint8_t* row = rows + r * _OfflineFileHeader_::kRowSize;
        rows_[r] = {BVReadU16(row), BVReadU16(row + 2), BVReadU16(row + 4), BVReadU16(row + 6), BVReadU32(row + 8)};
    }
    const uint32_t blocks = uint32_t(header_.blockCount);
    // At least one element is allocated, and GetBuffer gets one byte more than needed, so a file
    // with zero blocks still opens.
    offsets_ = _tavin_vi::VNewArray<int32_t>(blocks ? blocks : 1, V_FILE_LINE);
    _tavin_vi::CVBuffer table;
    uint8_t* bytes = table.GetBuffer(4 * blocks + 1);
    if (!offsets_ || !bytes || file_.Read(bytes, 4 * blocks) != 4 * blocks) {
        Close();
        return 0;
    }
    for (uint32_t k = 0; k < blocks; ++k) offsets_[k] = int32_t(BVReadU32(bytes + 4 * k));
    return 1;
}

int CTrafficOfflineDataFileReader::ReadBlock(const CVString& key, uint8_t** outData, int* outLength) {
    if (!outData || !outLength || !offsets_ || header_.rowCount == 0) return 0;
    *outData = nullptr;
    *outLength = 0;
    int32_t level = 0, x = 0, y = 0;
    if (!BVIDSplitLevelKey(key, level, x, y)) return 0;
    // The row is level minus firstLevel: with firstLevel 10, level 12 uses row 2.
    const int64_t r = int64_t(level) - header_.firstLevel;
    if (r < 0 || r >= header_.rowCount) return 0;
    const tagOfflineRow& row = rows_[r];
    const int64_t dx = int64_t(x) - row.x0, dy = int64_t(y) - row.y0;
    // Spans are inclusive, so dx may equal spanX.
    if (dx < 0 || dx > row.spanX || dy < 0 || dy > row.spanY) return 0;
    // With bases 40 apart, x0 100, y0 50, spanY 8 and the tile (103, 52): index is 10 + 3*8 + 2 =
    // 36.
    const int64_t index = (int64_t(row.base) - int64_t(rows_[0].base)) / 4 + dx * row.spanY + dy;
    const int64_t blocks = header_.blockCount;
    if (index < 0 || index >= blocks) return 0;
    const int64_t offset = offsets_[index];
    // An offset below 1 marks a tile that has no block.
    if (offset < 1) return 0;
    // The block runs to the next block that is there, or to the end of the file.
    int64_t end = int64_t(fileSize_) - _OfflineFileHeader_::kSize;
    for (int64_t k = index + 1; k < blocks; ++k)
        if (offsets_[k] >= 1) {
            end = offsets_[k];
            break;
        }
    const int64_t length = end - offset;
    // A block shorter than a tile header, or one reaching past the file, is refused.
    if (length < tagBVIDTileHeader::kSize || _OfflineFileHeader_::kSize + uint64_t(end) > fileSize_) return 0;
    const int64_t at = _OfflineFileHeader_::kSize + offset;
    if (file_.Seek(int32_t(at), 0) != int32_t(at)) return 0;
    // Allocated with CVMem::Allocate and handed to the caller through outData only on success;
    // every failure path frees it here.
    auto* bytes = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(length), V_FILE_LINE));
    if (!bytes) return 0;
    tagBVIDTileHeader header;
    // A tile whose record is of another square would be drawn in the wrong place.
    if (file_.Read(bytes, uint32_t(length)) != uint32_t(length) || !header.Read(bytes, uint32_t(length)) ||
        !(header.bound == TileRect(level, x, y))) {
        _tavin_vi::CVMem::Deallocate(bytes);
        return 0;
    }
    *outData = bytes;
    *outLength = int(length);
    return 1;
}

int CTrafficOfflineReaderSet::Init(const CVString& folder, CBVDCConfig* config) {
    if (folder.IsEmpty() || !config) return 0;
    Clear();
    folder_ = folder;
    config_ = config;
    return 1;
}

int CTrafficOfflineReaderSet::Read(const CVString& key, uint8_t** outData, int* outLength) {
    if (!config_ || !outData || !outLength) return 0;
    *outData = nullptr;
    int32_t level = 0, x = 0, y = 0;
    if (!BVIDSplitLevelKey(key, level, x, y)) return 0;
    const int32_t city = config_->trafficCities.FindCity(level, x, y);
    if (city < 0) return 0;
    void* found = nullptr;
    // The city number itself is the map key, cast to a pointer.
    void* const slot = reinterpret_cast<void*>(intptr_t(city));
    // A failed open is not stored, so the next read of that city tries the file again.
    if (!readers_.Lookup(slot, found) || !found) {
        auto* reader = _tavin_vi::VNew<CTrafficOfflineDataFileReader>(V_FILE_LINE);
        if (!reader) return 0;
        if (!reader->Open(folder_, city)) {
            _tavin_vi::VDelete(reader);
            return 0;
        }
        readers_.SetAt(slot, reader);
        found = reader;
    }
    return static_cast<CTrafficOfflineDataFileReader*>(found)->ReadBlock(key, outData, outLength);
}

void CTrafficOfflineReaderSet::Forget(int32_t city) {
    void* const slot = reinterpret_cast<void*>(intptr_t(city));
    void* found = nullptr;
    if (!readers_.Lookup(slot, found)) return;
    // The reader is deleted before its entry is removed; an unknown city is ignored.
    _tavin_vi::VDelete(static_cast<CTrafficOfflineDataFileReader*>(found));
    readers_.RemoveKey(slot);
}

void CTrafficOfflineReaderSet::Clear() {
    void* position = readers_.GetStartPosition();
    while (position) {
        void* city = nullptr;
        void* reader = nullptr;
        readers_.GetNextAssoc(position, city, reader);
        // Every reader is deleted before the map is emptied.
        _tavin_vi::VDelete(static_cast<CTrafficOfflineDataFileReader*>(reader));
    }
    readers_.RemoveAll();
}

}  // namespace _tavin_framework
