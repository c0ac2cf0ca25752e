// The resource pack "ResPack.rs": the style engine's small files (JSON style lists, PNG and
// JPEG images) under names, behind a JSON index.
//
// Layout (little-endian): "RS"; u32 version of the content; u32 family number (1; an
// update applies only to a pack of the same family); u32 L, the length of the index; 32
// bytes that downloaded packs fill with the MD5 text of everything from byte 46 (not read
// here); L bytes of UTF-8 JSON {"ua": 0 complete pack or else an update, "files": [{"n":
// name, "p": offset, "l": length}]}; then the data area, where each entry lies at its
// offset.
#pragma once

#include <cstdint>
#include <vector>

#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {
struct VJson;
}

namespace _tavin_framework {

struct tagResPackEntry {
    _tavin_vi::CVString name;
    uint32_t offset = 0;  // from the start of the data area
    uint32_t length = 0;
};

// Reads a pack's header and index and hands out entries by name. The pack's file stays
// open from Read until the next Read or the reader's end, so an entry read gets the bytes
// of the pack that was read even after the file was replaced on disk. Read is not to run
// beside other calls; the const calls may run on several threads at once.
//
// Outside bytes: the index length must fit the file; entries whose name is not a string,
// whose offset or length is not a whole number from 0 to 2^32 - 1, or which reach past the
// data area are left out.
class CResPackReader {
public:
    enum : int { kReadOk = 0, kCannotOpen = 1, kBadFormat = 2, kOutOfMemory = 3 };
    static constexpr uint32_t kHeaderSize = 46;
    static constexpr uint32_t kNoEntry = 0xFFFFFFFF;

    CResPackReader();
    CResPackReader(const CResPackReader&) = delete;
    CResPackReader& operator=(const CResPackReader&) = delete;
    ~CResPackReader();

    // kReadOk, kCannotOpen, kBadFormat (magic, header, index length, JSON, "ua" not a
    // number or "files" not an array) or kOutOfMemory. The path is kept either way; what
    // an earlier Read held is dropped first.
    int Read(const _tavin_vi::CVString& path);

    // The entry's length, or kNoEntry when the index does not name it.
    uint32_t GetEntryLength(const _tavin_vi::CVString& name) const;
    // Reads min(length, capacity) bytes of the entry into buffer. 1 when read; 0 for an
    // unknown name, no open pack or a short read. The index is left as it is.
    int ReadEntry(const _tavin_vi::CVString& name, void* buffer, uint32_t capacity,
                  uint32_t* bytesRead = nullptr) const;
    // The whole entry in a new block (free with CVMem::Deallocate; at least one byte is
    // allocated, so an empty entry is not null). Null for an unknown name, a failed read or
    // exhausted memory.
    uint8_t* ReadWholeEntry(const _tavin_vi::CVString& name, uint32_t* length) const;
    // One item of an index's "files" array (parsed from its code page 0 form) as the reader
    // takes it: a non-empty string "n" and whole numbers "p" and "l" that keep the entry
    // inside dataLength bytes.
    static bool ReadIndexEntry(const _tavin_vi::VJson* item, uint64_t dataLength, tagResPackEntry& entry);
    // The open pack file (-1 when none), for copies inside the kernel; read-only.
    int GetFileDescriptor() const { return fd_; }
    // Raw bytes of the pack file from offset; true when all were read.
    bool ReadAt(uint64_t offset, void* buffer, uint32_t length) const;

    // The entries the name lookup finds (a name listed twice: its last entry), in the
    // order of the name map.
    template <class Visit>
    void ForEachEntry(Visit visit) const {
        void* position = byName_.GetStartPosition();
        while (position) {
            _tavin_vi::CVString name;
            void* entry = nullptr;
            byName_.GetNextAssoc(position, name, entry);
            visit(*static_cast<const tagResPackEntry*>(entry));
        }
    }
    int GetEntryCount() const { return byName_.GetCount(); }
    bool HasEntry(const _tavin_vi::CVString& name) const { return Find(name) != nullptr; }

    const _tavin_vi::CVString& GetPath() const { return path_; }
    uint32_t GetVersion() const { return version_; }
    uint32_t GetFamily() const { return family_; }
    uint32_t GetUpdateKind() const { return updateKind_; }
    uint32_t GetIndexLength() const { return indexLength_; }
    uint64_t GetFileLength() const { return fileLength_; }
    uint64_t GetDataOffset() const { return uint64_t(kHeaderSize) + indexLength_; }
    uint64_t GetDataLength() const { return fileLength_ - GetDataOffset(); }

private:
    void Clear();
    int ReadIndex(const char* text);
    const tagResPackEntry* Find(const _tavin_vi::CVString& name) const;

    _tavin_vi::CVString path_;
    int fd_ = -1;
    uint64_t fileLength_ = 0;
    uint32_t version_ = 0;
    uint32_t family_ = 0;
    uint32_t indexLength_ = 0;
    uint32_t updateKind_ = 0;
    std::vector<tagResPackEntry> entries_;  // in index order
    _tavin_vi::CVMapStringToPtr byName_{10};  // name -> entry of entries_
};

}  // namespace _tavin_framework
