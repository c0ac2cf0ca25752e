// One binary style file (".sty"): per zoom level, which records an object id is drawn with.
//
// Layout (little-endian): bytes 0-31 the MD5 text of bytes 64 to the end (checked by the
// data engine when it takes a download over, not here); 64-71 a header value of which the
// u32 at 68 is the format number; 72 the mode count M; 73 M u32 offsets of the mode blocks.
// A mode block: background red, green, blue, alpha bytes; u8 level count N; u32 offset of
// the record-kind table; then N level blocks (level 1 first). A level block: u8 group count
// G; G u16 entry counts; then for group g its entries {u16 object id; g + 1 u16 record
// keys}. The record-kind table: u8 K; K {u16 record count; u8 record size}; then the
// records of kind 0, 1, ... back to back, each beginning with its u16 key. Offsets count
// from the start of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/map/style/StyleRecordReader.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Loaded whole and checked before anything is used: a mode count of 0, an offset or count
// that reaches past the file, or a record size below 2 refuses the file. Then levels are
// indexed and records parsed when first asked for. Not thread-safe (the style engine's
// lock guards it).
class CStyleFile {
public:
    static constexpr int kRecordKinds = 6;  // kinds 0-5 are read; later ones are not

    CStyleFile() = default;
    CStyleFile(const CStyleFile&) = delete;
    CStyleFile& operator=(const CStyleFile&) = delete;
    ~CStyleFile();

    // Reads path and takes it when it checks out; false otherwise (nothing held).
    bool Load(const _tavin_vi::CVString& path, const tagStyleFileSettings& settings);
    // The same from bytes in memory (copied).
    bool Parse(const uint8_t* bytes, size_t size, const tagStyleFileSettings& settings);

    // Drops everything held.
    void Unload();
    bool IsLoaded() const { return bytes_ != nullptr; }
    int GetLevelCount() const { return int(levelOffsets_.size()); }
    // The first record of the kind that the file lists for id at level (1-based), or null.
    tagStyleRecord* Find(uint32_t id, int level, uint32_t kind);
    // Red, green, blue, alpha of the mode's background, 0-1.
    const float* GetBackground() const { return background_; }
    // Bytes 64-71 of the file.
    const uint8_t* GetHeaderValue() const { return header_; }

private:
    // The records of one kind: where they start, how many, how long each.
    struct RecordRun {
        uint32_t start = 0;
        uint16_t count = 0;
        uint8_t size = 0;
    };
    // The entries of one level by object id: open addressing over at least twice as many
    // slots as entries, so that its size follows the file and not the ids. A later entry of
    // an id takes its slot.
    class LevelIndex {
    public:
        explicit LevelIndex(uint32_t entries);
        void Put(uint16_t id, uint32_t keysOffset, uint32_t keyCount);
        // The offset and count of id's keys; false when the level does not list it.
        bool Find(uint32_t id, uint32_t& keysOffset, uint32_t& keyCount) const;

    private:
        size_t Home(uint32_t id) const { return size_t((id * 0x9E3779B1u) >> shift_); }

        // 0 empty, else 1 << 63 | id << 40 | offset << 8 | count - 1.
        std::vector<uint64_t> slots_;
        uint32_t shift_ = 0;
    };

    bool Check(const tagStyleFileSettings& settings);
    bool CheckLevels(size_t offset, int count);
    bool CheckRecords(size_t offset);
    const LevelIndex& IndexOfLevel(int level);

    uint8_t* bytes_ = nullptr;  // the whole file (an engine allocation)
    size_t size_ = 0;
    tagStyleFileSettings settings_;
    uint8_t header_[8] = {};
    float background_[4] = {};
    std::vector<uint32_t> levelOffsets_;          // of each level block
    std::vector<std::unique_ptr<LevelIndex>> levels_;  // made on first use
    RecordRun runs_[kRecordKinds];
    // By key (keyCount_ of them): 0 for a key no record has, else (kind + 1) << 16 | the
    // record's place in its kind's run. An engine block, cleared with one memset.
    uint32_t* keys_ = nullptr;
    uint32_t keyCount_ = 0;
    std::unordered_map<uint16_t, std::unique_ptr<tagStyleRecord>> parsed_;
};

}  // namespace _tavin_framework
