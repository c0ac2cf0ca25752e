// Follows a batch reply of vector-map data blocks while it streams in.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// Reply: u32 part count P; P entries {i32 length, 4 unread bytes}; the parts back to back
// from 4 + 8P (a negative length takes no bytes). Parse is given the whole buffer received
// so far after every piece; parts complete in order. Owned by one request at a time; its
// owner serialises the calls.
class CBVMDBatchTracker {
public:
    static constexpr int kMaxParts = 500;

    void Reset();
    // The identifiers of the request; count of them are asked for (at most kMaxParts).
    void SetRequest(const _tavin_vi::CVArray<CBVDBID>& ids, int count);
    // Reads what has arrived; returns length.
    int Parse(const uint8_t* data, uint32_t length);
    // Parts completed by the last Parse that were not complete before.
    bool HasNewParts() const;
    // Among the first requested-count identifiers (same index path).
    bool IsRequested(const CBVDBID& id) const;
    // Among the identifiers whose parts are complete.
    bool IsComplete(const CBVDBID& id) const;

    int GetRequestedCount() const { return requestedCount_; }
    int GetAnnouncedCount() const { return announced_; }
    int GetCompleteCount() const { return complete_; }
    int GetPreviousCount() const { return previous_; }
    // Part i's offset in the reply and its length as announced (-1, -2 and the like kept).
    uint32_t GetPartOffset(int i) const { return partOffsets_[i]; }
    int32_t GetPartLength(int i) const { return partLengths_[i]; }
    const _tavin_vi::CVArray<CBVDBID>& GetRequested() const { return requested_; }

private:
    bool AmongFirst(const CBVDBID& id, int count) const;

    _tavin_vi::CVArray<CBVDBID> requested_;
    int requestedCount_ = 0;
    int announced_ = 0;  // 0 until a reply says how many parts it has
    int complete_ = 0;
    int previous_ = 0;
    uint32_t partOffsets_[kMaxParts] = {};
    int32_t partLengths_[kMaxParts] = {};
};

}  // namespace _tavin_framework
