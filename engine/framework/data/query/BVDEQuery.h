// The query component: the map data engine's one front. The map control asks it, per data
// type, for the identifiers covering a view, their fallbacks and entity sets, and sends it
// numbered commands; it forwards each to the query object of that kind, or to the data
// configuration store.
#pragma once

#include <cstdint>

#include "framework/data/common/BVDBSharedInstance.h"
#include "framework/data/geo/BVDBEntiySet.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/VSize.h"

namespace _tavin_framework {

class CBVDCConfig;
class CBVDEMapQuery;
class CBVDETrafficQuery;
class CBVDESatelliteQuery;
class CBVDEHeatmapQuery;

// Label kinds of GetLabelEntitySet.
enum : int {
    kBVLabelAll = 0,
    kBVLabelPoints = 1,
    kBVLabelLines = 16,
    kBVLabelTrafficEvents = 256,
};

// Who handles a command id.
enum class BVDECommandRoute {
    kNone,               // answered -1
    kVectorMap,          // the vector-map dataset (its loader or temporary store)
    kTrafficThenVector,  // the traffic query object first; the vector-map dataset's result
    kConfig,             // the data configuration store
    kTraffic,
    kSatellite,
    kHeatmap,
};
BVDECommandRoute BVDECommandRouteOf(int id);

class IVMapDataengineInterface : public IVInterface {
public:
    virtual int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& styleResPath,
                     const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot,
                     const _tavin_vi::CVString& tmpPast, const _tavin_vi::CVString& importRoot,
                     const _tavin_vi::CVSize& viewSize, int dataMode, int mapTmpMax, int domTmpMax, int itsTmpMax) = 0;
    virtual int QueryIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                         _tavin_vi::CVArray<CBVDBID>& out, int load, int margin, _tavin_vi::CVRect* outRect) = 0;
    virtual int IsDataReady(uint32_t dataType, _tavin_vi::CVArray<CBVDBID>& ids) = 0;
    virtual int QueryFallbackIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                                 _tavin_vi::CVArray<CBVDBID>& out) = 0;
    virtual int GetFallbackIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                               _tavin_vi::CVArray<CBVDBID>& ids, _tavin_vi::CVArray<CBVDBID>& out) = 0;
    virtual CBVDBEntiySet* GetEntitySet(uint32_t dataType, const CBVDBID* ids, int count) = 0;
    virtual CBVDBEntiySet* GetLabelEntitySet(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                                             int labelKind) = 0;
    virtual int Command(int id, void* param, void* out) = 0;
    virtual void UnInit() = 0;
    virtual CBVDETrafficQuery* GetTrafficQuery() = 0;
    virtual CBVDESatelliteQuery* GetSatelliteQuery() = 0;
    virtual CBVDEMapQuery* GetMapQuery() = 0;
    virtual CBVDEHeatmapQuery* GetHeatmapQuery() = 0;

protected:
    ~IVMapDataengineInterface() = default;
};

// Component "tavin_map_vmapdata_engine" (its interface has the same name): one instance per
// process, shared by reference count; the last Release destroys it. No lock of its own: Init,
// UnInit and Command come from the map control, the queries from its data thread; the
// datasets lock their own state for the HTTP worker. An absent query object answers 0, null
// or, for Command, -1.
class CBVDEQuery : public IVMapDataengineInterface {
public:
    static constexpr const char* kComponentName = "tavin_map_vmapdata_engine";
    static constexpr uint32_t kReadBufferBytes = 262144;

    // The registry's factory: the one instance for kComponentName and a given out pointer.
    static uint32_t CreateInstance(const _tavin_vi::CVString& interfaceName, IVInterface** out);

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    // 0 untouched for an empty cfgRoot, styleResPath, vmpRoot, tmpRoot or importRoot or a
    // view side below 1 (tmpPast may be empty). Otherwise starts afresh: the data mode, the
    // shared read buffer, the configuration store and the four query objects, the vector-map
    // caches sized n * n with n = max((cx >> 8) * 2 + 4, (cy >> 8) * 2 + 4). A part that
    // fails undoes everything (0).
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& styleResPath,
             const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast,
             const _tavin_vi::CVString& importRoot, const _tavin_vi::CVSize& viewSize, int dataMode, int mapTmpMax,
             int domTmpMax, int itsTmpMax) override;
    // Data types 1, 16, 256, 257 (satellite, then the vector map appended) and 0x1000001.
    int QueryIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& out,
                 int load, int margin, _tavin_vi::CVRect* outRect) override;
    // Data type 1 only.
    int IsDataReady(uint32_t dataType, _tavin_vi::CVArray<CBVDBID>& ids) override;
    // Data type 1 only.
    int QueryFallbackIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                         _tavin_vi::CVArray<CBVDBID>& out) override;
    int GetFallbackIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                       _tavin_vi::CVArray<CBVDBID>& ids, _tavin_vi::CVArray<CBVDBID>& out) override;
    // For 257 the first identifier's data type picks satellite (256) or roads (1).
    CBVDBEntiySet* GetEntitySet(uint32_t dataType, const CBVDBID* ids, int count) override;
    // Data type 1: kinds 0, 1, 16; 257: kinds 1 and 16; 16: kind 256 (traffic events).
    CBVDBEntiySet* GetLabelEntitySet(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                                     int labelKind) override;
    // The command table (BVDECommandRouteOf); -1 outside it or without its handler.
    int Command(int id, void* param, void* out) override;
    void UnInit() override;
    CBVDETrafficQuery* GetTrafficQuery() override { return traffic_; }
    CBVDESatelliteQuery* GetSatelliteQuery() override { return satellite_; }
    CBVDEMapQuery* GetMapQuery() override { return map_; }
    CBVDEHeatmapQuery* GetHeatmapQuery() override { return heatmap_; }

    // Made and destroyed through CreateInstance and Release only.
    CBVDEQuery() = default;
    virtual ~CBVDEQuery();
    CBVDEQuery(const CBVDEQuery&) = delete;
    CBVDEQuery& operator=(const CBVDEQuery&) = delete;

private:
    // Vector-map label sets over the view's covering blocks.
    CBVDBEntiySet* VectorLabels(int level, const _tavin_vi::tagQuadrangle* view, int labelKind);

    CBVDBSharedInstance<CBVDEQuery> shared_;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    CBVDCConfig* config_ = nullptr;
    CBVDEMapQuery* map_ = nullptr;
    CBVDESatelliteQuery* satellite_ = nullptr;
    CBVDEHeatmapQuery* heatmap_ = nullptr;
    CBVDETrafficQuery* traffic_ = nullptr;
};

}  // namespace _tavin_framework
