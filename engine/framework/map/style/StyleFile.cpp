/*
 * Loads a whole .sty file into one engine block, validates every offset and count up front, and
 * then serves record lookups straight from those bytes. Load and Parse both end in Check, which
 * picks the mode block, reads its background and hands off to CheckLevels and CheckRecords; any
 * failure unloads everything. Find goes through IndexOfLevel, which builds a level's id hash only
 * on first use, then maps each listed key through keys_ to a record run and parses that record
 * once into parsed_. Because the checks ran at load, these later paths read bytes without bounds
 * checks.
 */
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

// Bytes 64-71 hold the header value; the mode count follows at 72 and the mode offsets at 73.
constexpr size_t kHeaderValueOffset = 64;
constexpr size_t kModeCountOffset = 72;

// The whole file in a new engine block; null when it cannot be read.
uint8_t* ReadWholeFile(const _tavin_vi::CVString& path, size_t& size) {
    const int fd = ::open(ToUtf8(path).data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    uint8_t* bytes = nullptr;
    // Empty files and files of 2^31 - 1 bytes or more are refused, so size fits the u32 allocation
    // length.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size < 0x7FFFFFFF) {
        size = size_t(info.st_size);
        bytes = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(size), V_FILE_LINE));
    }
    // The loop ends once bytes becomes null after a failed read, so a short file or a read error
    // returns null and frees the block.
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
    if (keys_) _tavin_vi::CVMem::Deallocate(keys_);
    keys_ = nullptr;
    keyCount_ = 0;
    // The runs are reset so that a later file listing fewer than six kinds does not keep the old
    // counts.
    for (RecordRun& run : runs_) run = RecordRun();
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
    // Skipping the 8 header bytes first proves that bytes 64-72 exist before the memcpy; a file of
    // 72 bytes or fewer fails here or at the mode count.
    if (!header.Skip(sizeof header_)) return false;
    std::memcpy(header_, bytes_ + kHeaderValueOffset, sizeof header_);
    const uint8_t modes = header.U8();
    if (!header.Ok() || modes == 0) return false;
    // A mode outside the file's range falls back to mode 0; e.g. modeIndex 3 with 2 modes uses
    // mode 0.
    const int mode = settings.modeIndex >= 0 && settings.modeIndex < modes ? settings.modeIndex : 0;
    // The mode's u32 offset sits at 73 + 4 * mode; e.g. mode 1 reads bytes 77-80.
    CStyleByteCursor table(bytes_, size_, kModeCountOffset + 1 + 4 * size_t(mode));
    // If table failed, U32 gives 0 and block starts at offset 0; that result is discarded by the
    // table.Ok() test below.
    CStyleByteCursor block(bytes_, size_, table.U32());
    for (float& channel : background_) channel = float(block.U8()) / 255.0f;
    const uint8_t levels = block.U8();
    const uint32_t kindTable = block.U32();
    // The Ok tests come after the whole run of reads because a cursor's failure is sticky.
    return table.Ok() && block.Ok() && CheckLevels(block.Offset(), levels) && CheckRecords(kindTable);
}

bool CStyleFile::CheckLevels(size_t offset, int count) {
    CStyleByteCursor cursor(bytes_, size_, offset);
    for (int level = 0; level < count; ++level) {
        // Each block's offset is saved for IndexOfLevel. levels_ is sized only after every level
        // passes, so no index is built over an unchecked block.
        levelOffsets_.push_back(uint32_t(cursor.Offset()));
        const uint8_t groups = cursor.U8();
        uint64_t entryBytes = 0;
        // An entry of group g is an id plus g + 1 keys, 2 + 2(g + 1) bytes; e.g. 10 entries of
        // group 1 take 10 * 6 = 60 bytes. The sum is 64-bit so that large counts cannot wrap
        // before Skip checks them.
        for (uint32_t g = 0; g < groups; ++g) entryBytes += uint64_t(cursor.U16()) * (2 + 2 * (g + 1));
        if (!cursor.Ok() || !cursor.Skip(size_t(entryBytes))) return false;
    }
    levels_.resize(size_t(count));
    return true;
}

bool CStyleFile::CheckRecords(size_t offset) {
    CStyleByteCursor table(bytes_, size_, offset);
    const uint8_t kinds = table.U8();
    for (int k = 0; k < kinds; ++k) {
        const uint16_t count = table.U16();
        const uint8_t size = table.U8();
        // Kinds past the sixth are read only to advance the cursor; they are not kept, and their
        // records are not checked below.
        if (k < kRecordKinds) runs_[k] = {0, count, size};
    }
    if (!table.Ok()) return false;
    // The runs must lie inside the file; the largest key sizes the key table (keys run
    // densely from 1 in practice).
    CStyleByteCursor records(bytes_, size_, table.Offset());
    uint32_t largestKey = 0;
    for (RecordRun& run : runs_) {
        run.start = uint32_t(records.Offset());
        // A run with records needs each record to hold at least its u16 key, hence a minimum size
        // of 2.
        if ((run.count > 0 && run.size < 2) || !records.Skip(size_t(run.count) * run.size)) return false;
        // Only this run's records are scanned, and Skip has just proved that they lie inside the
        // file.
        for (const uint8_t* record = bytes_ + run.start; record < bytes_ + records.Offset(); record += run.size)
            largestKey = std::max<uint32_t>(largestKey, BVReadU16(record));
    }
    // A file without records gives keyCount_ 1, so keys_ never has zero length; the largest u16
    // key needs 262144 bytes.
    keyCount_ = largestKey + 1;
    keys_ = static_cast<uint32_t*>(_tavin_vi::CVMem::Allocate(keyCount_ * 4, V_FILE_LINE));
    if (!keys_) return false;
    std::memset(keys_, 0, keyCount_ * 4);
    for (uint32_t k = 0; k < kRecordKinds; ++k)
        for (uint32_t i = 0; i < runs_[k].count; ++i)
            keys_[BVReadU16(bytes_ + runs_[k].start + i * runs_[k].size)] = (k + 1) << 16 | i;
    return true;
}

CStyleFile::LevelIndex::LevelIndex(uint32_t entries) {
    // The table starts at 8 slots and doubles until it has at least twice as many slots as
    // entries; e.g. 5 entries: 8 < 10, so 16 slots and shift_ 28.
    uint32_t bits = 3;
    while ((uint64_t(1) << bits) < 2 * uint64_t(entries)) ++bits;
    slots_.assign(size_t(1) << bits, 0);
    shift_ = 32 - bits;
}

void CStyleFile::LevelIndex::Put(uint16_t id, uint32_t keysOffset, uint32_t keyCount) {
    // The top bit keeps every used slot non-zero, even for id 0 at offset 0. count - 1 fits 8 bits
    // because the count is at most 255.
    const uint64_t value = uint64_t(1) << 63 | uint64_t(id) << 40 | uint64_t(keysOffset) << 8 | (keyCount - 1);
    // Probing wraps with the mask because the slot count is a power of two. At most half the slots
    // are used, so an empty slot is always reached.
    for (size_t slot = Home(id);; slot = (slot + 1) & (slots_.size() - 1)) {
        if (slots_[slot] == 0 || (slots_[slot] >> 40 & 0xFFFF) == id) {
            slots_[slot] = value;
            return;
        }
    }
}

bool CStyleFile::LevelIndex::Find(uint32_t id, uint32_t& keysOffset, uint32_t& keyCount) const {
    // Probing stops at the first empty slot, which every chain ends in.
    for (size_t slot = Home(id); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
        if ((slots_[slot] >> 40 & 0xFFFF) != id) continue;
        keysOffset = uint32_t(slots_[slot] >> 8);
        keyCount = uint32_t(slots_[slot] & 0xFF) + 1;
        return true;
    }
    return false;
}

const CStyleFile::LevelIndex& CStyleFile::IndexOfLevel(int level) {
    // Levels are 1-based; Find has checked that the level lies in 1..GetLevelCount().
    std::unique_ptr<LevelIndex>& index = levels_[size_t(level - 1)];
    if (index) return *index;
    // Checked at load: every count and entry of the block lies inside the file.
    const uint8_t* block = bytes_ + levelOffsets_[size_t(level - 1)];
    const uint8_t groups = block[0];
    uint32_t entries = 0;
    for (uint32_t g = 0; g < groups; ++g) entries += BVReadU16(block + 1 + 2 * g);
    index = std::make_unique<LevelIndex>(entries);
    // Entries begin after the group count byte and the G u16 counts.
    size_t at = 1 + 2 * size_t(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        const uint16_t count = BVReadU16(block + 1 + 2 * g);
        for (uint32_t e = 0; e < count; ++e, at += 2 + 2 * size_t(g + 1))
            index->Put(BVReadU16(block + at), uint32_t(block + at + 2 - bytes_), g + 1);
    }
    return *index;
}

tagStyleRecord* CStyleFile::Find(uint32_t id, int level, uint32_t kind) {
    if (!bytes_ || level < 1 || level > GetLevelCount() || id > 0xFFFF || kind >= kRecordKinds) return nullptr;
    uint32_t keysOffset = 0, keyCount = 0;
    if (!IndexOfLevel(level).Find(id, keysOffset, keyCount)) return nullptr;
    for (uint32_t i = 0; i < keyCount; ++i) {
        const uint16_t key = BVReadU16(bytes_ + keysOffset + 2 * i);
        // A key beyond the table, or one that no record has, maps to 0, which matches no kind.
        const uint32_t slot = key < keyCount_ ? keys_[key] : 0;
        if (slot >> 16 != kind + 1) continue;
        std::unique_ptr<tagStyleRecord>& record = parsed_[key];
        const RecordRun& run = runs_[kind];
        const uint8_t* bytes = bytes_ + run.start + (slot & 0xFFFF) * run.size;
        // Each key is parsed once and cached, and the same record then serves every id and level
        // that lists that key.
        if (!record) record = ReadStyleRecord(kind, bytes, run.size, settings_);
        return record.get();
    }
    return nullptr;
}

}  // namespace _tavin_framework
