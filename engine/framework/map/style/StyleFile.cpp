#include "framework/map/style/StyleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/map/base/AtomicFile.h"
#include "framework/map/style/StyleBytes.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

constexpr size_t kHeaderValueOffset = 64;
constexpr size_t kModeCountOffset = 72;

// The whole file in a new engine block; null when it cannot be read.
uint8_t* ReadWholeFile(const _tavin_vi::CVString& path, size_t& size) {
    const int fd = ::open(ToUtf8(path).data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    uint8_t* bytes = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size < 0x7FFFFFFF) {
        size = size_t(info.st_size);
        bytes = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    }
    for (size_t done = 0; bytes && done < size;) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n == 0 || errno != EINTR) {
            _tavin_vi::CVMem::Deallocate(bytes);
            bytes = nullptr;
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

CStyleFile::~CStyleFile() { Unload(); }

void CStyleFile::Unload() {
    if (bytes_) _tavin_vi::CVMem::Deallocate(bytes_);
    bytes_ = nullptr;
    size_ = 0;
    levelOffsets_.clear();
    levels_.clear();
    records_.clear();
    parsed_.clear();
}

bool CStyleFile::Load(const _tavin_vi::CVString& path, const tagStyleFileSettings& settings) {
    Unload();
    bytes_ = ReadWholeFile(path, size_);
    if (!bytes_) return false;
    if (Check(settings)) return true;
    Unload();
    return false;
}

bool CStyleFile::Parse(const uint8_t* bytes, size_t size, const tagStyleFileSettings& settings) {
    Unload();
    if (!bytes || size == 0 || size >= 0x7FFFFFFF) return false;
    bytes_ = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    if (!bytes_) return false;
    std::memcpy(bytes_, bytes, size);
    size_ = size;
    if (Check(settings)) return true;
    Unload();
    return false;
}

bool CStyleFile::Check(const tagStyleFileSettings& settings) {
    settings_ = settings;
    CStyleByteCursor header(bytes_, size_, kHeaderValueOffset);
    if (!header.Skip(sizeof header_)) return false;
    std::memcpy(header_, bytes_ + kHeaderValueOffset, sizeof header_);
    const uint8_t modes = header.U8();
    if (!header.Ok() || modes == 0) return false;
    const int mode = settings.modeIndex >= 0 && settings.modeIndex < modes ? settings.modeIndex : 0;
    CStyleByteCursor table(bytes_, size_, kModeCountOffset + 1 + 4 * size_t(mode));
    CStyleByteCursor block(bytes_, size_, table.U32());
    for (float& channel : background_) channel = float(block.U8()) / 255.0f;
    const uint8_t levels = block.U8();
    const uint32_t kindTable = block.U32();
    return table.Ok() && block.Ok() && CheckLevels(block.Offset(), levels) && CheckRecords(kindTable);
}

bool CStyleFile::CheckLevels(size_t offset, int count) {
    CStyleByteCursor cursor(bytes_, size_, offset);
    for (int level = 0; level < count; ++level) {
        levelOffsets_.push_back(uint32_t(cursor.Offset()));
        const uint8_t groups = cursor.U8();
        uint64_t entryBytes = 0;
        for (uint32_t g = 0; g < groups; ++g) entryBytes += uint64_t(cursor.U16()) * (2 + 2 * (g + 1));
        if (!cursor.Ok() || !cursor.Skip(size_t(entryBytes))) return false;
    }
    levels_.resize(size_t(count));
    return true;
}

bool CStyleFile::CheckRecords(size_t offset) {
    CStyleByteCursor table(bytes_, size_, offset);
    const uint8_t kinds = table.U8();
    struct KindRun {
        uint16_t count;
        uint8_t size;
    } runs[kRecordKinds] = {};
    for (int k = 0; k < kinds; ++k) {
        const uint16_t count = table.U16();
        const uint8_t size = table.U8();
        if (k < kRecordKinds) runs[k] = {count, size};
    }
    if (!table.Ok()) return false;
    // First the runs and the largest key, then the slots: keys are dense from 1 in practice,
    // and the slot table is as long as the largest key.
    const int readKinds = kinds < kRecordKinds ? kinds : kRecordKinds;
    uint32_t largestKey = 0;
    CStyleByteCursor records(bytes_, size_, table.Offset());
    for (int k = 0; k < readKinds; ++k) {
        if (runs[k].count > 0 && runs[k].size < 2) return false;
        for (uint32_t i = 0; i < runs[k].count; ++i) {
            const size_t at = records.Offset();
            if (!records.Skip(runs[k].size)) return false;
            largestKey = std::max<uint32_t>(largestKey, BVReadU16(bytes_ + at));
        }
    }
    records_.assign(largestKey + 1, RecordSlot());
    size_t at = table.Offset();
    for (int k = 0; k < readKinds; ++k)
        for (uint32_t i = 0; i < runs[k].count; ++i, at += runs[k].size)
            records_[BVReadU16(bytes_ + at)] = {uint32_t(at), uint8_t(k), runs[k].size};
    return true;
}

const CStyleFile::LevelIndex& CStyleFile::IndexOfLevel(int level) {
    std::unique_ptr<LevelIndex>& index = levels_[size_t(level - 1)];
    if (index) return *index;
    index = std::make_unique<LevelIndex>();
    // Checked at load: every count and entry of the block lies inside the file.
    const uint8_t* block = bytes_ + levelOffsets_[size_t(level - 1)];
    const uint8_t groups = block[0];
    size_t at = 1 + 2 * size_t(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        const uint16_t entries = BVReadU16(block + 1 + 2 * g);
        index->reserve(index->size() + entries);
        for (uint32_t e = 0; e < entries; ++e) {
            const uint16_t id = BVReadU16(block + at);
            (*index)[id] = {uint32_t(block + at + 2 - bytes_), g + 1};
            at += 2 + 2 * size_t(g + 1);
        }
    }
    return *index;
}

tagStyleRecord* CStyleFile::Find(uint32_t id, int level, uint32_t kind) {
    if (!bytes_ || level < 1 || level > GetLevelCount() || id > 0xFFFF) return nullptr;
    const LevelIndex& index = IndexOfLevel(level);
    const auto entry = index.find(uint16_t(id));
    if (entry == index.end()) return nullptr;
    for (uint32_t i = 0; i < entry->second.keyCount; ++i) {
        const uint16_t key = BVReadU16(bytes_ + entry->second.keysOffset + 2 * i);
        if (key >= records_.size()) continue;
        const RecordSlot& slot = records_[key];
        if (slot.size == 0 || slot.kind != kind) continue;
        std::unique_ptr<tagStyleRecord>& record = parsed_[key];
        if (!record) record = ReadStyleRecord(slot.kind, bytes_ + slot.offset, slot.size, settings_);
        return record.get();
    }
    return nullptr;
}

}  // namespace _tavin_framework
