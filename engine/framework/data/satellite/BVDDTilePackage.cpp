/*
 * Parses a tile package as it arrives. Each call rereads the header and table over all bytes so
 * far and advances past the leading tiles that are fully received, so the caller hands out each
 * tile once and in order.
 */
#include "framework/data/satellite/BVDDTilePackage.h"

#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {

void CBVDDTilePackage::Reset() {
    countRead_ = ignored_ = false;
    count_ = complete_ = handed_ = 0;
    version_ = lifetime_ = 0;
}

bool CBVDDTilePackage::Parse(const uint8_t* bytes, uint32_t size, int requested) {
    // Once ignored, a package stays ignored until Reset.
    if (ignored_ || !bytes || size < headerBytes_) return false;
    // Held as 64-bit so header + offset cannot overflow.
    const int64_t header = int32_t(BVReadU32(bytes));
    if (layout_ == kHeatmap) {
        version_ = BVReadU32(bytes + 4);
        lifetime_ = BVReadU32(bytes + 8);
    }
    if (!countRead_) {
        const int32_t count = int32_t(BVReadU32(bytes + headerBytes_ - 4));
        if (count < 0 || count > requested || count > kMaxTiles) {
            ignored_ = true;
            return false;
        }
        count_ = count;
        countRead_ = true;
    }
    // The tile data begins after the table: a smaller header size would point tiles into
    // the table or before the package.
    const int64_t tableEnd = int64_t(headerBytes_) + 8 * int64_t(count_);
    if (header < tableEnd) {
        ignored_ = true;
        return false;
    }
    // The header points past the bytes received, so parsing waits for more.
    if (header > int64_t(size)) return false;
    for (int i = 0; i < count_; ++i) {
        const uint8_t* entry = bytes + headerBytes_ + 8 * i;
        const int32_t offset = int32_t(BVReadU32(entry));
        lengths_[i] = int32_t(BVReadU32(entry + 4));
        // Starts are kept relative to the buffer's start, so they stay valid when the receive
        // buffer grows or moves.
        starts_[i] = offset < 0 ? -1 : header + offset;
    }
    handed_ = complete_;
    // For example, with 3 tiles and bytes covering tiles 0 and 1, complete_ goes from 0 to 2 and
    // the call returns true; once tile 2 arrives, handed_ becomes 2 and complete_ becomes 3.
    while (complete_ < count_) {
        const int64_t length = lengths_[complete_];
        const bool whole = length <= 0 || starts_[complete_] < 0 || starts_[complete_] + length <= int64_t(size);
        if (!whole) break;
        ++complete_;
    }
    return complete_ > handed_;
}

}  // namespace _tavin_framework
