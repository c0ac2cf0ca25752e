// Loader of the file engine's ".idx" index (and the ".dat" chains it names) on arbitrary
// files: never crashes or reads past a block, every record it keeps reads back, and the
// cache stays sound to work on: a value put after loading reads back the same, also
// after a commit and a reload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "vi/com/datastorage/GridDataFileCache.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVMem;
using _tavin_vi::CVString;

namespace {

constexpr int kCapacity = 8;
constexpr int kSizeLimit = 64 * int(kGridBlockSize);

const unsigned short* Units(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

std::vector<uint8_t> ValueOf(size_t size) {
    std::vector<uint8_t> value(size);
    for (size_t i = 0; i < size; ++i) value[i] = uint8_t(i * 31 + 7);
    return value;
}

bool ReadsBack(CGridDataFileCache& cache, const unsigned short* key, const std::vector<uint8_t>& expected) {
    uint32_t length = 0;
    uint8_t* data = cache.Read(key, length);
    const bool same = data && length == expected.size() && std::memcmp(data, expected.data(), length) == 0;
    CVMem::Deallocate(data);
    return same;
}

}  // namespace

// Input: a little-endian u16 n, then n bytes of index file, then the block file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = _tavin_vi::CVCMMap::Init();
    (void)tables;
    if (size < 2) return 0;
    size_t indexSize = size_t(data[0]) | size_t(data[1]) << 8;
    if (indexSize > size - 2) indexSize = size - 2;
    const std::string indexPath = fuzzing::scratchFolder("vi_grid_fuzz") + "cache.idx";
    const std::string blockPath = fuzzing::scratchFolder("vi_grid_fuzz") + "cache.dat";
    fuzzing::writeScratchFile(indexPath, data + 2, indexSize);
    fuzzing::writeScratchFile(blockPath, data + 2 + indexSize, size - 2 - indexSize);

    const CVString index(indexPath.c_str());
    const CVString blocks(blockPath.c_str());
    const std::vector<uint8_t> value = ValueOf(3000);  // two blocks
    bool put = false;
    {
        CGridDataFileCache cache;
        if (!cache.Load(index, blocks, kCapacity, kSizeLimit)) return 0;
        CVArray<CVString> keys;
        cache.GetAllKeys(keys);
        if (keys.GetSize() != cache.GetCount() && cache.GetCount() != 0) std::abort();
        for (int i = 0; i < keys.GetSize(); ++i) {
            uint32_t length = 0;
            uint8_t* read = cache.Read(keys[i].GetBuffer(), length);
            if (!read || length < 1) std::abort();  // loading checked its chain
            CVMem::Deallocate(read);
        }
        if (keys.GetSize() > 1) cache.Remove(keys[1].GetBuffer());
        put = cache.Put(Units(u"fuzz-new"), value.data(), uint32_t(value.size()));
        if (put && !ReadsBack(cache, Units(u"fuzz-new"), value)) std::abort();
        if (keys.GetSize() > 0) {
            const std::vector<uint8_t> replaced = ValueOf(100);
            if (cache.Put(keys[0].GetBuffer(), replaced.data(), uint32_t(replaced.size())) &&
                !ReadsBack(cache, keys[0].GetBuffer(), replaced))
                std::abort();
        }
        put = put && cache.Exists(Units(u"fuzz-new"));  // room for the second put may evict it
    }  // commits
    CGridDataFileCache again;
    if (!again.Load(index, blocks, kCapacity, kSizeLimit)) std::abort();
    if (put && !ReadsBack(again, Units(u"fuzz-new"), value)) std::abort();
    return 0;
}
