// The traffic, satellite and heat-map query objects of the query component, until their data
// is built: they start, and answer every question with "nothing here".
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBEntiySet.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDCConfig;

// What the query component asks of a tile query object, answered with nothing: no
// identifiers, no fallbacks, no entities, and 0 for every command routed to it.
class CBVDEPlaceholderQuery {
public:
    int Init(const _tavin_vi::CVString&, const _tavin_vi::CVString&, const _tavin_vi::CVString&,
             const _tavin_vi::CVString&, CBVDCConfig*, _tavin_vi::CVBuffer*, int, int, int, int, int) {
        return 1;
    }
    int QueryIDs(int, const _tavin_vi::tagQuadrangle*, _tavin_vi::CVArray<CBVDBID>&, int, int, _tavin_vi::CVRect*) {
        return 0;
    }
    int GetFallbackIDs(int, const _tavin_vi::tagQuadrangle*, _tavin_vi::CVArray<CBVDBID>&,
                       _tavin_vi::CVArray<CBVDBID>&) {
        return 0;
    }
    CBVDBEntiySet* GetEntitySet(const CBVDBID*, int) { return nullptr; }
    int Command(int, void*, void*) { return 0; }
};

class CBVDETrafficQuery : public CBVDEPlaceholderQuery {
public:
    // The traffic event labels of a view (label kind 256).
    CBVDBEntiySet* GetEventEntitySet(int, const _tavin_vi::CVRect&) { return nullptr; }
};

class CBVDESatelliteQuery : public CBVDEPlaceholderQuery {};

class CBVDEHeatmapQuery : public CBVDEPlaceholderQuery {};

}  // namespace _tavin_framework
