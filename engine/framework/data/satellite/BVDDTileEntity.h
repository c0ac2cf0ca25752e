// The entity an image tile is handed out as.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBEntiy.h"

namespace _tavin_framework {

// A new entity (VNew) of id: one layer of type 9 with one image object (style 0) that
// takes the decoded pixels over (CVMem blocks; depth in bits a pixel), then emptyLineLayers
// empty layers of type 4. Null, with the pixels freed, when memory runs out.
CBVDBEntiy* BVDDMakeTileEntity(const CBVDBID& id, uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height,
                               uint32_t depth, int emptyLineLayers);

}  // namespace _tavin_framework
