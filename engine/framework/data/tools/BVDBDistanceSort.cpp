/*
 * Ranks identifiers by the Manhattan distance of their bound centres from a point and trims the
 * result. It sorts small (distance, index) records, then rebuilds the identifier array in that
 * order.
 */
#include "framework/data/tools/BVDBDistanceSort.h"

#include "framework/data/tools/BVTQSorter.h"

namespace _tavin_framework {
namespace {

struct DistanceRecord {
    int64_t distance;
    int32_t index;
};

// Compares distance only, so the sorter decides the order of ids at equal distance.
int CompareDistance(const void* a, const void* b, void*) {
    const int64_t da = static_cast<const DistanceRecord*>(a)->distance;
    const int64_t db = static_cast<const DistanceRecord*>(b)->distance;
    return da < db ? -1 : da > db ? 1 : 0;
}

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

void BVDBSortByDistance(_tavin_vi::CVArray<CBVDBID>& ids, int64_t centreX, int64_t centreY, int keep) {
    const int count = ids.GetSize();
    if (count < 2) {
        if (count > keep) ids.SetSize(keep < 0 ? 0 : keep);
        return;
    }
    _tavin_vi::CVArray<DistanceRecord> records;
    records.SetSize(count);
    for (int i = 0; i < count; ++i) {
        const _tavin_vi::CVRect& r = ids[i].bound;
        // Example: bound left 10, right 20, bottom 10, top 30 and centre (0, 0) give bound centre
        // (15, 20) and distance 35.
        records[i] = {Abs((int64_t(r.left) + r.right) / 2 - centreX) + Abs((int64_t(r.top) + r.bottom) / 2 - centreY), i};
    }
    CBVMTQSorter().Sort(records.GetData(), uint32_t(count), sizeof(DistanceRecord), nullptr, CompareDistance);
    _tavin_vi::CVArray<CBVDBID> sorted;
    sorted.SetSize(0, count);
    // A keep of zero or below leaves sorted empty, so ids is emptied.
    for (int i = 0; i < count && i < keep; ++i) sorted.Add(ids[records[i].index]);
    ids.Copy(sorted);
}

}  // namespace _tavin_framework
