#include "framework/map/style/ResPackMerge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/map/base/AtomicFile.h"
#include "framework/map/style/JsonTree.h"
#include "framework/map/style/ResPackReader.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;
using _tavin_vi::VJson;

constexpr uint32_t kCopyBlock = 102400;

// The output pack, written through one block-sized buffer.
class CMergeOutput {
public:
    explicit CMergeOutput(std::vector<uint8_t>& block) : block_(block) {}

    bool Open(const CVString& path) { return file_.Open(path); }
    bool Put(const void* bytes, uint32_t length) {
        const auto* data = static_cast<const uint8_t*>(bytes);
        while (length > 0) {
            if (used_ == block_.size() && !Flush()) return false;
            const uint32_t n = std::min<uint32_t>(length, uint32_t(block_.size() - used_));
            std::memcpy(block_.data() + used_, data, n);
            used_ += n;
            data += n;
            length -= n;
        }
        return true;
    }
    // Length bytes of source from offset: copied by the kernel when it can, else read
    // straight into the buffer.
    bool Copy(const CResPackReader& source, uint64_t offset, uint64_t length) {
        if (length > block_.size() && Flush() && file_.AppendFrom(source.GetFileDescriptor(), offset, length))
            return true;
        while (length > 0) {
            if (used_ == block_.size() && !Flush()) return false;
            const uint32_t n = uint32_t(std::min<uint64_t>(length, block_.size() - used_));
            if (!source.ReadAt(offset, block_.data() + used_, n)) return false;
            used_ += n;
            offset += n;
            length -= n;
        }
        return true;
    }
    bool Commit() { return Flush() && file_.Commit(); }

private:
    bool Flush() {
        const bool ok = file_.Write(block_.data(), uint32_t(used_));
        used_ = 0;
        return ok;
    }

    std::vector<uint8_t>& block_;
    size_t used_ = 0;
    CAtomicFileWriter file_;
};

// An entry of the installed pack that the merged pack keeps: where it lies in the pack,
// and its entry in the merged index.
struct tagCarriedEntry {
    uint32_t packOffset;
    tagResPackEntry merged;
};

void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// The update's own index text (UTF-8) with its "files" cut down to the entries the reader
// takes, followed by the installed pack's entries it lacks (their offsets past the update's
// data), in code page 0 as the engine's JSON prints it; null when memory runs out. carried
// receives those pack entries in the order written.
char* MergedIndex(const CResPackReader& pack, const CResPackReader& update, const char* updateIndex,
                  std::vector<tagCarriedEntry>& carried) {
    const _tavin_vi::CVAnsiText ansi(updateIndex, int(std::strlen(updateIndex)));
    if (!ansi.Get()) return nullptr;
    CJsonTree index(ansi.Get());
    VJson* files = index.root ? _tavin_vi::VJson_GetObjectItem(index.root, "files") : nullptr;
    if (!files || files->type != _tavin_vi::VJson_Array) return nullptr;
    VJson* kept = nullptr;
    VJson* last = nullptr;
    while (VJson* item = files->child) {  // unlink each item; keep the good ones in order
        files->child = item->next;
        item->next = item->prev = nullptr;
        tagResPackEntry entry;
        if (!CResPackReader::ReadIndexEntry(item, update.GetDataLength(), entry)) {
            _tavin_vi::VJson_Delete(item);
            continue;
        }
        if (last) {
            last->next = item;
            item->prev = last;
        } else {
            kept = item;
        }
        last = item;
    }
    files->child = kept;

    // The pack's entries the update lacks, in the pack's data order, so that neighbours
    // are copied as one run.
    pack.ForEachEntry([&](const tagResPackEntry& entry) {
        if (!update.HasEntry(entry.name)) carried.push_back({entry.offset, entry});
    });
    std::sort(carried.begin(), carried.end(),
              [](const tagCarriedEntry& a, const tagCarriedEntry& b) { return a.packOffset < b.packOffset; });
    uint64_t offset = update.GetDataLength();
    for (tagCarriedEntry& carry : carried) {
        carry.merged.offset = uint32_t(offset);
        offset += carry.merged.length;
    }
    if (offset > 0xFFFFFFFFull) return nullptr;  // offsets past 4 GiB cannot be written
    for (const tagCarriedEntry& carry : carried) {
        const tagResPackEntry& entry = carry.merged;
        VJson* item = _tavin_vi::VJson_CreateObject();
        char* name = _tavin_vi::CVCMMap::UnicodeToAnsi(entry.name);
        if (!item || !name) {
            _tavin_vi::VJson_Delete(item);
            _tavin_vi::CVMem::Deallocate(name);
            return nullptr;
        }
        _tavin_vi::VJson_AddItemToObject(item, "n", _tavin_vi::VJson_CreateString(name));
        _tavin_vi::CVMem::Deallocate(name);
        _tavin_vi::VJson_AddItemToObject(item, "p", _tavin_vi::VJson_CreateNumber(entry.offset));
        _tavin_vi::VJson_AddItemToObject(item, "l", _tavin_vi::VJson_CreateNumber(entry.length));
        _tavin_vi::VJson_AddItemToArray(files, item);
    }
    return _tavin_vi::VJson_Print(index.root);
}

int WriteMerged(const CResPackReader& pack, const CResPackReader& update, const CVString& outPath) {
    const uint32_t updateIndexLength = update.GetIndexLength();
    std::vector<char> updateIndex(size_t(updateIndexLength) + 1, '\0');
    if (!update.ReadAt(CResPackReader::kHeaderSize, updateIndex.data(), updateIndexLength)) return 0;

    std::vector<tagCarriedEntry> carried;
    char* merged = MergedIndex(pack, update, updateIndex.data(), carried);
    if (!merged) return 0;
    const std::vector<char> text = ToUtf8(CVString(merged));  // the pack's index is UTF-8
    _tavin_vi::CVMem::Deallocate(merged);
    const uint32_t indexLength = uint32_t(std::strlen(text.data()));
    uint8_t header[CResPackReader::kHeaderSize] = {'R', 'S'};
    PutU32(header + 2, update.GetVersion());
    PutU32(header + 6, update.GetFamily());
    PutU32(header + 10, indexLength);

    std::vector<uint8_t> block(kCopyBlock);
    CMergeOutput out(block);
    bool ok = out.Open(outPath) && out.Put(header, sizeof header) && out.Put(text.data(), indexLength);
    ok = ok && out.Copy(update, update.GetDataOffset(), update.GetDataLength());
    for (size_t i = 0; ok && i < carried.size();) {
        const uint32_t start = carried[i].packOffset;
        uint64_t length = 0;
        for (; i < carried.size() && carried[i].packOffset == start + length; ++i)
            length += carried[i].merged.length;
        ok = out.Copy(pack, pack.GetDataOffset() + start, length);
    }
    return ok && out.Commit() ? 1 : 0;
}

}  // namespace

int MergeUpdate(const CVString& packPath, const CVString& updatePath, const CVString& outPath) {
    if (packPath.IsEmpty() || updatePath.IsEmpty() || outPath.IsEmpty()) return 0;
    CResPackReader update;
    if (update.Read(updatePath) != CResPackReader::kReadOk) return 0;
    CResPackReader pack;
    const int packRead = pack.Read(packPath);
    if (packRead == CResPackReader::kBadFormat || packRead == CResPackReader::kOutOfMemory) return 0;
    if (packRead == CResPackReader::kReadOk) {
        if (pack.GetFamily() != update.GetFamily() ||
            (update.GetUpdateKind() != 0 && pack.GetVersion() >= update.GetVersion())) {
            _tavin_vi::CVFile::Remove(updatePath);
            return 0;
        }
        if (update.GetUpdateKind() != 0) {
            if (update.GetEntryCount() == 0) {
                _tavin_vi::CVFile::Remove(updatePath);
                return 1;
            }
            if (pack.GetEntryCount() == 0 || !WriteMerged(pack, update, outPath)) return 0;
            _tavin_vi::CVFile::Remove(updatePath);
            return 1;
        }
    }
    return ReplaceFile(updatePath, outPath) ? 1 : 0;
}

}  // namespace _tavin_framework
