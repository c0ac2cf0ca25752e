/*
 * Routes the data engine's calls to a query object per data type or to the configuration store,
 * and creates and tears down those parts together. Init allocates the shared read buffer, the
 * configuration store and the four query objects, then initialises them in a fixed order and
 * undoes everything on the first failure. UnInit leaves the parts null, so each call checks its
 * pointer first. Queries choose a handler with a switch on the data type, and commands choose one
 * through the range table kRoutes. The satellite-with-roads type joins two objects: identifiers
 * come from both, fallbacks only for satellite tiles, and entity sets are chosen by the first
 * identifier's type.
 */
#include "framework/data/query/BVDEQuery.h"

#include "framework/data/common/BVDataMode.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/heatmap/BVDEHeatmapQuery.h"
#include "framework/data/query/BVDEMapQuery.h"
#include "framework/data/satellite/BVDESatelliteQuery.h"
#include "framework/data/traffic/BVDETrafficQuery.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// first and last are inclusive; the ranges in kRoutes do not overlap, so the first match is the
// only one.
struct RouteRange {
    int first;
    int last;
    BVDECommandRoute route;
};

// The command table; ids in none of the ranges (112-114 and 403 among them) answer -1.
constexpr RouteRange kRoutes[] = {
    {100, 101, BVDECommandRoute::kVectorMap},         {102, 102, BVDECommandRoute::kTrafficThenVector},
    {103, 107, BVDECommandRoute::kConfig},            {108, 108, BVDECommandRoute::kVectorMap},
    {109, 111, BVDECommandRoute::kConfig},            {115, 116, BVDECommandRoute::kConfig},
    {200, 212, BVDECommandRoute::kVectorMap},         {213, 214, BVDECommandRoute::kTrafficThenVector},
    {215, 216, BVDECommandRoute::kVectorMap},         {300, 303, BVDECommandRoute::kVectorMap},
    {400, 402, BVDECommandRoute::kTraffic},           {404, 405, BVDECommandRoute::kTraffic},
    {500, 502, BVDECommandRoute::kSatellite},         {800, 803, BVDECommandRoute::kHeatmap},
};

// Owned parts are counted blocks of one object.
template <class T>
void Destroy(T*& part) {
    // The pointer is left null so a later UnInit or Init sees the part as absent.
    _tavin_vi::VDelete(part);
    part = nullptr;
}

bool Usable(const _tavin_vi::tagQuadrangle* view) { return view && !view->GetBoundRect().IsRectEmpty(); }

}  // namespace

// Linear search: 402 falls in 400-402 and goes to traffic, while 403 matches nothing and gives
// kNone.
BVDECommandRoute BVDECommandRouteOf(int id) {
    for (const RouteRange& range : kRoutes)
        if (id >= range.first && id <= range.last) return range.route;
    return BVDECommandRoute::kNone;
}

uint32_t CBVDEQuery::CreateInstance(const CVString& interfaceName, IVInterface** out) {
    return CBVDBSharedInstance<CBVDEQuery>::Create(interfaceName, kComponentName, out);
}

uint32_t CBVDEQuery::QueryInterface(const CVString& name, IVInterface** out) {
    // Only the component's own name is answered; the reference is added before the pointer is
    // handed out, so the caller owns one.
    if (!out || name.Compare(kComponentName) != 0) return _tavin_vi::kVComNoInterface;
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CBVDEQuery::AddRef() { return shared_.AddRef(); }

// On the last reference shared_ destroys this object, so no member may be touched after it
// returns.
int CBVDEQuery::Release() { return shared_.Release(this); }

CBVDEQuery::~CBVDEQuery() { UnInit(); }

int CBVDEQuery::Init(const CVString& cfgRoot, const CVString& styleResPath, const CVString& vmpRoot,
                     const CVString& tmpRoot, const CVString& tmpPast, const CVString& importRoot,
                     const _tavin_vi::CVSize& viewSize, int dataMode, int mapTmpMax, int domTmpMax, int itsTmpMax) {
    // The checks come before UnInit, so a rejected call leaves the current parts running.
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || importRoot.IsEmpty() || styleResPath.IsEmpty() ||
        viewSize.width < 1 || viewSize.height < 1)
        return 0;
    UnInit();
    BVSetDataMode(dataMode);
    // For a 1080 x 1920 view, 1080 >> 8 = 4 gives 12 and 1920 >> 8 = 7 gives 18, so n = 18 and
    // both vector-map capacities are 324.
    const int side = (viewSize.width >> 8) * 2 + 4, other = (viewSize.height >> 8) * 2 + 4;
    const int n = side > other ? side : other;
    // All parts are allocated before any is initialised; the chain below stops at the first null
    // or failed Init.
    buffer_ = _tavin_vi::VNew<_tavin_vi::CVBuffer>(V_FILE_LINE);
    config_ = _tavin_vi::VNew<CBVDCConfig>(V_FILE_LINE);
    map_ = _tavin_vi::VNew<CBVDEMapQuery>(V_FILE_LINE);
    satellite_ = _tavin_vi::VNew<CBVDESatelliteQuery>(V_FILE_LINE);
    heatmap_ = _tavin_vi::VNew<CBVDEHeatmapQuery>(V_FILE_LINE);
    traffic_ = _tavin_vi::VNew<CBVDETrafficQuery>(V_FILE_LINE);
    // The configuration store is initialised before the query objects that receive it, and the
    // read buffer before all of them.
    const bool ready = buffer_ && buffer_->Allocate(kReadBufferBytes) && config_ &&
                       config_->Init(cfgRoot, styleResPath, vmpRoot, tmpRoot) && map_ &&
                       map_->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, importRoot, config_, buffer_, n * n, n * n, 2,
                                  2000, mapTmpMax) &&
                       satellite_ &&
                       satellite_->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, config_, buffer_, 0, 1, 2, 2000, domTmpMax) &&
                       heatmap_ &&
                       heatmap_->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, config_, buffer_, 0, 1, 2, 2000, domTmpMax) &&
                       traffic_ &&
                       traffic_->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, config_, buffer_, 10, 1, 2, 2000, itsTmpMax);
    if (ready) return 1;
    // UnInit deletes every part, including those allocated but never initialised.
    UnInit();
    return 0;
}

void CBVDEQuery::UnInit() {
    // The query objects are deleted before the buffer and configuration store they were given.
    Destroy(map_);
    Destroy(satellite_);
    Destroy(heatmap_);
    Destroy(traffic_);
    Destroy(buffer_);
    Destroy(config_);
}

int CBVDEQuery::QueryIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& out,
                         int load, int margin, _tavin_vi::CVRect* outRect) {
    switch (dataType) {
        case kBVDataTypeVectorMap:
            return map_ ? map_->QueryIDs(level, view, out, load, margin, outRect) : 0;
        case kBVDataTypeTraffic:
            return traffic_ ? traffic_->QueryIDs(level, view, out, load, margin, outRect) : 0;
        case kBVDataTypeSatellite:
            return satellite_ ? satellite_->QueryIDs(level, view, out, load, margin, outRect) : 0;
        case kBVDataTypeHeatmap:
            return heatmap_ ? heatmap_->QueryIDs(level, view, out, load, margin, outRect) : 0;
        // Satellite tiles come first in out; the vector map gets its own array because its
        // QueryIDs needs an empty one, and outRect is passed to both, the vector map last.
        case kBVDataTypeSatelliteRoads: {
            if (!satellite_ || !map_) return 0;
            const int tiles = satellite_->QueryIDs(level, view, out, load, margin, outRect);
            CVArray<CBVDBID> roads;
            const int blocks = map_->QueryIDs(level, view, roads, load, margin, outRect);
            for (int i = 0; i < roads.GetSize(); ++i) out.Add(roads[i]);
            // 1 when either part listed its identifiers.
            return tiles || blocks ? 1 : 0;
        }
        default:
            return 0;
    }
}

int CBVDEQuery::IsDataReady(uint32_t dataType, CVArray<CBVDBID>& ids) {
    // Other data types answer 0, even for an empty list.
    return dataType == kBVDataTypeVectorMap && map_ ? map_->IsDataReady(ids) : 0;
}

int CBVDEQuery::QueryFallbackIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                                 CVArray<CBVDBID>& out) {
    return dataType == kBVDataTypeVectorMap && map_ ? map_->QueryFallbackIDs(level, view, out) : 0;
}

int CBVDEQuery::GetFallbackIDs(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                               CVArray<CBVDBID>& ids, CVArray<CBVDBID>& out) {
    switch (dataType) {
        case kBVDataTypeVectorMap:
            return map_ ? map_->GetFallbackIDs(level, view, ids, out) : 0;
        case kBVDataTypeTraffic:
            return traffic_ ? traffic_->GetFallbackIDs(level, view, ids, out) : 0;
        case kBVDataTypeSatellite:
            return satellite_ ? satellite_->GetFallbackIDs(level, view, ids, out) : 0;
        case kBVDataTypeHeatmap:
            return heatmap_ ? heatmap_->GetFallbackIDs(level, view, ids, out) : 0;
        case kBVDataTypeSatelliteRoads: {
            if (!satellite_ || !map_) return 0;
            // out is emptied first; only satellite identifiers are looked up, and vector-map ones
            // get no fallbacks.
            out.SetSize(0, 500);
            if (ids.GetSize() == 0) return 1;
            CVArray<CBVDBID> tiles, found;
            for (int i = 0; i < ids.GetSize(); ++i)
                if (ids[i].dataType == kBVDataTypeSatellite) tiles.Add(ids[i]);
            const int result = satellite_->GetFallbackIDs(level, view, tiles, found);
            for (int i = 0; i < found.GetSize(); ++i) out.Add(found[i]);
            return result;
        }
        default:
            return 0;
    }
}

CBVDBEntiySet* CBVDEQuery::GetEntitySet(uint32_t dataType, const CBVDBID* ids, int count) {
    // A null or empty identifier list gives null for every data type.
    if (!ids || count < 1) return nullptr;
    CBVDBEntiySet* set = nullptr;
    switch (dataType) {
        case kBVDataTypeVectorMap:
            // The vector map reports its set through the out parameter; 0 becomes null.
            return map_ && map_->GetEntitySet(ids, count, &set) ? set : nullptr;
        case kBVDataTypeTraffic:
            return traffic_ ? traffic_->GetEntitySet(ids, count) : nullptr;
        case kBVDataTypeSatellite:
            return satellite_ ? satellite_->GetEntitySet(ids, count) : nullptr;
        case kBVDataTypeHeatmap:
            return heatmap_ ? heatmap_->GetEntitySet(ids, count) : nullptr;
        case kBVDataTypeSatelliteRoads:
            // The first identifier's type decides for the whole list.
            if (ids[0].dataType == kBVDataTypeSatellite) return satellite_ ? satellite_->GetEntitySet(ids, count) : nullptr;
            if (ids[0].dataType == kBVDataTypeVectorMap)
                return map_ && map_->GetRoadEntitySet(ids, count, &set) ? set : nullptr;
            return nullptr;
        default:
            return nullptr;
    }
}

CBVDBEntiySet* CBVDEQuery::VectorLabels(int level, const _tavin_vi::tagQuadrangle* view, int labelKind) {
    if (!map_) return nullptr;
    CVArray<CBVDBID> ids;
    // Without load nothing is requested, but the call records this view as the vector map's last
    // one.
    if (!map_->QueryIDs(level, view, ids, 0, 0, nullptr)) return nullptr;
    CBVDBEntiySet* set = nullptr;
    int built = 0;
    if (labelKind == kBVLabelAll) built = map_->GetLabelEntitySet(ids.GetData(), ids.GetSize(), &set);
    if (labelKind == kBVLabelPoints) built = map_->GetPointLabelEntitySet(ids.GetData(), ids.GetSize(), &set);
    if (labelKind == kBVLabelLines) built = map_->GetLineLabelEntitySet(ids.GetData(), ids.GetSize(), &set);
    // An unknown label kind leaves built at 0 and gives null.
    return built ? set : nullptr;
}

CBVDBEntiySet* CBVDEQuery::GetLabelEntitySet(uint32_t dataType, int level, const _tavin_vi::tagQuadrangle* view,
                                             int labelKind) {
    // Kind -1 and a view with an empty bound are turned away before any handler is chosen.
    if (labelKind == -1 || !Usable(view)) return nullptr;
    switch (dataType) {
        case kBVDataTypeVectorMap:
            return VectorLabels(level, view, labelKind);
        case kBVDataTypeSatelliteRoads:
            return labelKind == kBVLabelPoints || labelKind == kBVLabelLines ? VectorLabels(level, view, labelKind)
                                                                              : nullptr;
        case kBVDataTypeTraffic:
            // Traffic events are looked up by the view's bounding rectangle.
            return labelKind == kBVLabelTrafficEvents && traffic_
                       ? traffic_->GetEventEntitySet(level, view->GetBoundRect())
                       : nullptr;
        default:
            return nullptr;
    }
}

int CBVDEQuery::Command(int id, void* param, void* out) {
    switch (BVDECommandRouteOf(id)) {
        case BVDECommandRoute::kVectorMap:
            return map_ ? map_->Command(id, param, out) : -1;
        case BVDECommandRoute::kTrafficThenVector:
            // The traffic object sees the command first and its result is dropped; the vector
            // map's result is returned.
            if (traffic_) traffic_->Command(id, param, out);
            return map_ ? map_->Command(id, param, out) : -1;
        case BVDECommandRoute::kConfig:
            return config_ ? config_->Command(id, param, out) : -1;
        case BVDECommandRoute::kTraffic:
            return traffic_ ? traffic_->Command(id, param, out) : -1;
        case BVDECommandRoute::kSatellite:
            return satellite_ ? satellite_->Command(id, param, out) : -1;
        case BVDECommandRoute::kHeatmap:
            return heatmap_ ? heatmap_->Command(id, param, out) : -1;
        case BVDECommandRoute::kNone:
            return -1;
    }
    // Reached only by a route value outside the listed enumerators.
    return -1;
}

}  // namespace _tavin_framework
