// An image-tile package streaming in, read the way the satellite and heat-map stores read it:
// the package is parsed again over everything received each time a piece arrives, and every
// tile a pass completes is read whole from the buffer. Counts stay ordered and inside what was
// asked for, and no tile reaches past what has arrived. Byte 0 picks how many tiles were asked
// for (1-256), byte 1 the size of the pieces; the rest is the reply.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/data/satellite/BVDDTilePackage.h"

inline int FuzzTilePackage(_tavin_framework::CBVDDTilePackage::Layout layout, const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int asked = 1 + data[0];
    const size_t piece = 1 + size_t(data[1]) * 16;
    const std::vector<uint8_t> reply(data + 2, data + size);  // exact size: overreads are caught

    auto package = std::make_unique<_tavin_framework::CBVDDTilePackage>(layout);
    unsigned sum = 0;
    for (size_t received = 0; received < reply.size();) {
        received = received + piece < reply.size() ? received + piece : reply.size();
        if (!package->Parse(reply.data(), uint32_t(received), asked)) continue;
        if (package->Handed() > package->Complete() || package->Complete() > package->TileCount() ||
            package->TileCount() > asked)
            std::abort();
        for (int i = package->Handed(); i < package->Complete(); ++i) {
            const uint8_t* tile = package->TileBytes(reply.data(), i);
            if (!tile || package->TileLength(i) <= 0) continue;
            if (tile < reply.data() || tile + package->TileLength(i) > reply.data() + received) std::abort();
            for (int32_t k = 0; k < package->TileLength(i); ++k) sum += tile[k];
        }
    }
    return int(sum & 0);
}
