// The entity-block reader and the object-set record readers on arbitrary bytes: a clean 0 or a
// decoded entity, never a read past the data. The first byte picks the set reader's geometry
// type (low 3 bits), the data mode (bit 3) and the display level for filtering (high nibble);
// the rest is the block.
#include <cstdint>
#include <vector>

#include "framework/data/common/BVDataMode.h"
#include "framework/data/geo/BVDBEntiy.h"

using namespace _tavin_framework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t kTypes[] = {3, 4, 5, 7, 8, 9, 12, 13};
    const uint8_t selector = data[0];
    const std::vector<uint8_t> block(data + 1, data + size);  // exact size: overreads are caught
    BVSetDataMode(selector & 8 ? 2 : 1);

    CBVDBEntiy entity;
    _tavin_vi::CVBuffer scratch;
    CBVDBID id;
    id.baseLevel = 16;
    id.coordLevel = 18;
    entity.SetID(id);
    if (entity.Read(block.data(), uint32_t(block.size()), 1000)) {
        entity.LevelFilter(8 + (selector >> 4), scratch);
        entity.SortPointLabels();
    }

    CBVDBGeoObjSet set;
    set.SetGeoType(kTypes[selector & 7]);
    set.Read(block.data(), uint32_t(block.size()), 1000);
    set.ResolveArcs(block.data(), uint32_t(block.size()));
    return 0;
}
