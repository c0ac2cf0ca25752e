// The heatmap store's tile package (TilePackageFuzz.h).
#include "TilePackageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzTilePackage(_tavin_framework::CBVDDTilePackage::kHeatmap, data, size);
}
