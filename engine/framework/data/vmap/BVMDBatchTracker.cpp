/*
 * Tracks a streamed batch reply. SetRequest records the identifiers asked for, and Parse is given
 * the whole buffer received so far after each piece and moves the complete count forward. The
 * lookups then match identifiers against the first requested or completed entries, which works
 * because part i answers requested identifier i.
 */
#include "framework/data/vmap/BVMDBatchTracker.h"

#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {

void CBVMDBatchTracker::Reset() {
    requested_.RemoveAll();
    requestedCount_ = announced_ = complete_ = previous_ = 0;
    for (int i = 0; i < kMaxParts; ++i) {
        partOffsets_[i] = 0;
        partLengths_[i] = 0;
    }
}

void CBVMDBatchTracker::SetRequest(const _tavin_vi::CVArray<CBVDBID>& ids, int count) {
    requested_.Copy(ids);
    if (count > ids.GetSize()) count = ids.GetSize();
    requestedCount_ = count < kMaxParts ? count : kMaxParts;
}

int CBVMDBatchTracker::Parse(const uint8_t* data, uint32_t length) {
    if (!data || length < 5 || requestedCount_ < 1) return int(length);
    // A count of 0 is not kept as final, so it is read again on the next call.
    if (announced_ <= 0) {
        const int32_t parts = int32_t(BVReadU32(data));
        if (parts >= 0) announced_ = parts;
    }
    const int parts = announced_;
    // Returns without change until the whole length table is in; for example, 3 parts need 4 + 24
    // = 28 bytes.
    if (parts > requestedCount_ || 8 * uint64_t(parts) + 4 > length) return int(length);
    if (parts < 1) {
        previous_ = complete_;
        return int(length);
    }
    // Sums in 64 bits: 500 lengths of up to 2^31 each would wrap 32.
    uint64_t start = 4 + 8 * uint64_t(parts);
    for (int i = 0; i < parts; ++i) {
        const int32_t partLength = int32_t(BVReadU32(data + 4 + 8 * i));
        partOffsets_[i] = start <= UINT32_MAX ? uint32_t(start) : UINT32_MAX;
        partLengths_[i] = partLength;
        if (partLength > 0) start += uint64_t(partLength);
    }
    previous_ = complete_;
    while (complete_ < parts) {
        const int32_t partLength = partLengths_[complete_];
        // Example: lengths 10 and -1 give offsets 20 and 30. With 25 bytes nothing completes, and
        // with 30 both do, since a negative length needs no bytes.
        if (partLength > 0 && uint64_t(partOffsets_[complete_]) + uint64_t(partLength) > length) break;
        ++complete_;
    }
    return int(length);
}

bool CBVMDBatchTracker::HasNewParts() const { return requestedCount_ >= 1 && announced_ >= 1 && complete_ > previous_; }

bool CBVMDBatchTracker::AmongFirst(const CBVDBID& id, int count) const {
    for (int i = 0; i < count && i < requested_.GetSize(); ++i)
        if (requested_[i].IsSameIndexPath(&id)) return true;
    return false;
}

bool CBVMDBatchTracker::IsRequested(const CBVDBID& id) const { return AmongFirst(id, requestedCount_); }

bool CBVMDBatchTracker::IsComplete(const CBVDBID& id) const { return AmongFirst(id, complete_); }

}  // namespace _tavin_framework
