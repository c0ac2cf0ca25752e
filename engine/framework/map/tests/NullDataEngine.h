// A map-data component for tests and benchmarks that answers nothing: stand-ins derive from
// it and override what they need.
#pragma once

#include "framework/data/query/BVDEQuery.h"

namespace maptest {

// Every call answers empty or fails: Init and the id queries return 0, entity sets and the four
// query objects are null, Command returns -1 and QueryInterface reports no interface, so a derived
// test class overrides only the calls its test depends on.
class NullDataEngine : public _tavin_framework::IVMapDataengineInterface {
public:
    using IdArray = _tavin_vi::CVArray<_tavin_framework::CBVDBID>;
    using CVString = _tavin_vi::CVString;

    uint32_t QueryInterface(const CVString&, _tavin_framework::IVInterface**) override {
        return _tavin_vi::kVComNoInterface;
    }
    // Both counts return 0 and Release deletes nothing, so the object lives as long as whoever
    // created it keeps it.
    int Release() override { return 0; }
    int AddRef() override { return 0; }
    int Init(const CVString&, const CVString&, const CVString&, const CVString&, const CVString&, const CVString&,
             const _tavin_vi::CVSize&, int, int, int, int) override {
        return 0;
    }
    // The output array and rectangle are left as the caller passed them, so no ids are found for
    // any level or quadrangle.
    int QueryIDs(uint32_t, int, const _tavin_vi::tagQuadrangle*, IdArray&, int, int, _tavin_vi::CVRect*) override {
        return 0;
    }
    int IsDataReady(uint32_t, IdArray&) override { return 0; }
    int QueryFallbackIDs(uint32_t, int, const _tavin_vi::tagQuadrangle*, IdArray&) override { return 0; }
    int GetFallbackIDs(uint32_t, int, const _tavin_vi::tagQuadrangle*, IdArray&, IdArray&) override { return 0; }
    _tavin_framework::CBVDBEntiySet* GetEntitySet(uint32_t, const _tavin_framework::CBVDBID*, int) override {
        return nullptr;
    }
    _tavin_framework::CBVDBEntiySet* GetLabelEntitySet(uint32_t, int, const _tavin_vi::tagQuadrangle*, int) override {
        return nullptr;
    }
    // Every command fails with -1, while the other integer calls here return 0.
    int Command(int, void*, void*) override { return -1; }
    void UnInit() override {}
    // Null query objects: a caller that asks for traffic, satellite, map or heatmap queries must
    // cope with getting none.
    _tavin_framework::CBVDETrafficQuery* GetTrafficQuery() override { return nullptr; }
    _tavin_framework::CBVDESatelliteQuery* GetSatelliteQuery() override { return nullptr; }
    _tavin_framework::CBVDEMapQuery* GetMapQuery() override { return nullptr; }
    _tavin_framework::CBVDEHeatmapQuery* GetHeatmapQuery() override { return nullptr; }
};

}  // namespace maptest
