/*
 * Opens a resource pack, checks its 46-byte header, reads and parses the JSON index, and keeps a
 * vector of entries plus a name map that points into it. Read drives the sequence: Clear, open and
 * fstat, header check, index allocation, then ReadIndex, which runs ReadIndexEntry on each item.
 * Every failure path calls Clear, so the reader holds either a whole pack or nothing but its path.
 * ReadEntry and ReadWholeEntry resolve a name through Find and pread the still-open descriptor at
 * the data offset plus the entry's offset.
 */
#include "framework/map/style/ResPackReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "framework/map/base/AtomicFile.h"
#include "framework/map/style/JsonTree.h"
#include "framework/map/style/StyleBytes.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;
using _tavin_vi::VJson;

// A JSON number that is a whole number from 0 to 2^32 - 1.
bool WholeU32(const VJson* item, uint32_t& out) {
    if (!item || item->type != _tavin_vi::VJson_Number) return false;
    const double v = item->valuedouble;
    // The negated range test also rejects NaN, since any comparison with NaN is false; the floor
    // test rejects fractions such as 3.5.
    if (!(v >= 0 && v <= 4294967295.0) || std::floor(v) != v) return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

CResPackReader::CResPackReader() = default;

CResPackReader::~CResPackReader() { Clear(); }

void CResPackReader::Clear() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fileLength_ = 0;
    version_ = family_ = indexLength_ = updateKind_ = 0;
    byName_.RemoveAll();
    entries_.clear();
}

bool CResPackReader::ReadAt(uint64_t offset, void* buffer, uint32_t length) const {
    if (fd_ < 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < length;) {
        // pread leaves the descriptor's position untouched, so several const readers can share fd_
        // at once. A short read loops, EINTR retries, and end of file (0) or any other error
        // fails.
        const ssize_t n = ::pread(fd_, out + done, length - done, off_t(offset + done));
        if (n > 0) done += uint32_t(n);
        else if (n == 0 || errno != EINTR) return false;
    }
    return true;
}

int CResPackReader::Read(const CVString& path) {
    Clear();
    path_ = path;
    fd_ = ::open(ToUtf8(path).data(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        Clear();
        return kCannotOpen;
    }
    fileLength_ = uint64_t(info.st_size);

    uint8_t header[kHeaderSize];
    // The length test comes first, so a file shorter than 46 bytes never reaches ReadAt; the magic
    // is the first two bytes.
    if (fileLength_ < kHeaderSize || !ReadAt(0, header, kHeaderSize) || header[0] != 'R' || header[1] != 'S') {
        Clear();
        return kBadFormat;
    }
    // The cursor starts at byte 2, past the magic; the three u32 fields fill bytes 2-13, and the
    // rest of the header is not read.
    CStyleByteCursor cursor(header, sizeof header, 2);
    const uint32_t version = cursor.U32();
    const uint32_t family = cursor.U32();
    const uint32_t indexLength = cursor.U32();
    // fileLength_ is at least 46 here, so the subtraction cannot wrap; e.g. a 100-byte file allows
    // an index of up to 54 bytes, which leaves an empty data area.
    if (indexLength > fileLength_ - kHeaderSize) {
        Clear();
        return kBadFormat;
    }
    // One extra byte holds the terminator that the JSON parse needs.
    char* text = static_cast<char*>(_tavin_vi::CVMem::Allocate(indexLength + 1, V_FILE_LINE));
    if (!text) {
        Clear();
        return kOutOfMemory;
    }
    int result = ReadAt(kHeaderSize, text, indexLength) ? kReadOk : kBadFormat;
    if (result == kReadOk) {
        text[indexLength] = '\0';
        // These fields are set before ReadIndex because it gets the data length from indexLength_
        // through GetDataLength.
        version_ = version;
        family_ = family;
        indexLength_ = indexLength;
        result = ReadIndex(text);
    }
    _tavin_vi::CVMem::Deallocate(text);
    if (result != kReadOk) Clear();
    return result;
}

int CResPackReader::ReadIndex(const char* text) {
    // The index is UTF-8; the engine's JSON reads code page 0 (where UTF-8 bytes would pair
    // up as double-byte characters and swallow the quotes after names).
    const _tavin_vi::CVAnsiText ansi(text, int(std::strlen(text)));
    // A null conversion of non-empty text counts as exhausted memory; empty text counts as bad
    // format.
    if (!ansi.Get()) return *text ? kOutOfMemory : kBadFormat;
    CJsonTree index(ansi.Get());
    if (!index.root || index.root->type != _tavin_vi::VJson_Object) return kBadFormat;
    VJson* ua = _tavin_vi::VJson_GetObjectItem(index.root, "ua");
    VJson* files = _tavin_vi::VJson_GetObjectItem(index.root, "files");
    if (!ua || ua->type != _tavin_vi::VJson_Number || !files || files->type != _tavin_vi::VJson_Array)
        return kBadFormat;
    // Any non-zero number, including fractions and negatives, counts as an update.
    updateKind_ = ua->valuedouble == 0 ? 0 : 1;

    const uint64_t dataLength = GetDataLength();
    const int count = _tavin_vi::VJson_GetArraySize(files);
    entries_.reserve(size_t(count));  // the name map points into it: no reallocation after this
    byName_.InitHashTable(uint32_t(count > 0 ? count : 1), false);
    for (VJson* item = files->child; item; item = item->next) {
        tagResPackEntry entry;
        // A bad item is skipped rather than fatal, so the read still returns kReadOk with the
        // entries that passed.
        if (!ReadIndexEntry(item, dataLength, entry)) continue;
        entries_.push_back(entry);
        // SetAt on a name that is already present replaces its pointer, so lookup finds the last
        // of duplicate names while entries_ keeps both.
        byName_.SetAt(entries_.back().name.GetBuffer(), &entries_.back());
    }
    return kReadOk;
}

bool CResPackReader::ReadIndexEntry(const VJson* item, uint64_t dataLength, tagResPackEntry& entry) {
    VJson* name = _tavin_vi::VJson_GetObjectItem(const_cast<VJson*>(item), "n");
    // The sum is taken in 64 bits, so values near 2^32 cannot wrap; e.g. offset 4294967295 plus
    // length 1 gives 4294967296, which is then compared with dataLength.
    if (!name || name->type != _tavin_vi::VJson_String || !name->valuestring ||
        !WholeU32(_tavin_vi::VJson_GetObjectItem(const_cast<VJson*>(item), "p"), entry.offset) ||
        !WholeU32(_tavin_vi::VJson_GetObjectItem(const_cast<VJson*>(item), "l"), entry.length) ||
        uint64_t(entry.offset) + entry.length > dataLength)
        return false;
    entry.name = CVString(name->valuestring);
    // An empty name fails only here, after conversion, so it never enters the map.
    return !entry.name.IsEmpty();
}

const tagResPackEntry* CResPackReader::Find(const CVString& name) const {
    void* entry = nullptr;
    if (name.IsEmpty() || !byName_.Lookup(name.GetBuffer(), entry)) return nullptr;
    return static_cast<const tagResPackEntry*>(entry);
}

uint32_t CResPackReader::GetEntryLength(const CVString& name) const {
    const tagResPackEntry* entry = Find(name);
    return entry ? entry->length : kNoEntry;
}

int CResPackReader::ReadEntry(const CVString& name, void* buffer, uint32_t capacity, uint32_t* bytesRead) const {
    if (bytesRead) *bytesRead = 0;
    const tagResPackEntry* entry = Find(name);
    if (!entry || fd_ < 0 || (!buffer && capacity > 0)) return 0;
    // capacity caps the read; e.g. a 500-byte entry with capacity 128 reads 128 bytes and still
    // returns 1.
    const uint32_t length = entry->length < capacity ? entry->length : capacity;
    if (!ReadAt(GetDataOffset() + entry->offset, buffer, length)) return 0;
    if (bytesRead) *bytesRead = length;
    return 1;
}

uint8_t* CResPackReader::ReadWholeEntry(const CVString& name, uint32_t* length) const {
    if (length) *length = 0;
    const uint32_t size = GetEntryLength(name);
    // kNoEntry stands for an unknown name, and an entry of exactly that length looks the same.
    // kNoEntry - 1 is refused as well, so size + 1 never exceeds 0xFFFFFFFF.
    if (size == kNoEntry || size == kNoEntry - 1) return nullptr;
    auto* bytes = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(size + 1, V_FILE_LINE));
    if (!bytes) return nullptr;
    // The capacity equals the entry's length here, so the whole entry is read.
    if (!ReadEntry(name, bytes, size)) {
        _tavin_vi::CVMem::Deallocate(bytes);
        return nullptr;
    }
    if (length) *length = size;
    return bytes;
}

}  // namespace _tavin_framework
