// Orders tile and block identifiers by how far their bound's centre lies from a point.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// Sorts ids by the Manhattan distance of each bound's centre (halves toward zero, in 64
// bits) from (centreX, centreY), nearest first, and keeps the first keep of them. The
// quicksort runs over (distance, index) records, so the identifiers are not swapped byte-wise.
void BVDBSortByDistance(_tavin_vi::CVArray<CBVDBID>& ids, int64_t centreX, int64_t centreY, int keep);

}  // namespace _tavin_framework
