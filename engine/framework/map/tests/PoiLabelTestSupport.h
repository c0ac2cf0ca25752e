// What the POI label tests share besides the label fixtures: the labels of the synthetic
// city's blocks (as the query component gathers them: point labels in one entity, road names
// merged across blocks in another), and a POI label layer with a camera, a status and a clock
// to lay out and draw with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LabelFixtures.h"
#include "LayerTestSupport.h"
#include "MapTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/MapCamera.h"
#include "framework/map/labels/PoiMarkLayer.h"
#include "vi/vos/VMem.h"

#if __has_include(<map_server/CityGenerator.h>)
#define CITY_LABELS_AVAILABLE 1
#include "framework/data/label/BVDTLableMerger.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"
#include "map_server/CityGenerator.h"
#endif

namespace maptest {

using _tavin_framework::CMapStatus;
using _tavin_framework::CPOIData;
using _tavin_framework::CPoiMarkLayer;
using _tavin_framework::PoiMarkLineElement;
using _tavin_framework::PoiMarkPointElement;

#if CITY_LABELS_AVAILABLE
// The synthetic city of the stand-in map server (seed 1).
inline const map_server::CityGenerator& City() {
    static const map_server::CityGenerator city(1);
    return city;
}

// The labels of the city's blocks around a plane rectangle at a display level: every point
// label of the blocks in one entity, sorted by priority after the level filter, and the road
// names merged across the blocks in another, as the query component gives them.
class CityLabels {
public:
    CityLabels(int level, const _tavin_vi::CVRect& plane) {
        const int row = map_server::rowOfLevel(level);
        const map_server::Rect area{plane.left, plane.top, plane.right, plane.bottom};
        for (const map_server::DataBlock& block : map_server::dataBlocksCovering(row, area)) {
            const std::string bytes = City().entityBlock(block).bytes;
            if (bytes.empty()) continue;
            auto entity = std::make_unique<CBVDBEntiy>();
            entity->SetID(IdOf(block, level));
            if (entity->Read(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 1000) <= 0)
                continue;
            blocks_.push_back(std::move(entity));
        }
        points_.SetID(blocks_.empty() ? _tavin_framework::CBVDBID() : blocks_.front()->GetID());
        auto* pointLayer = points_.AddEmptyLayer(_tavin_framework::kBVGeoPointLable);
        for (auto& block : blocks_) {
            _tavin_framework::CBVDBGeoObjSet** sets = nullptr;
            const int count = block->GetLabelSets(_tavin_framework::kBVGeoPointLable, &sets);
            for (int s = count - 1; s >= 0; --s) pointLayer->AppendPointers(*sets[s], true);
            for (uint32_t type : {5u, 13u})
                if (auto* layer = block->FindLabelLayer(type)) merger_.Collect(&block->GetID(), layer);
        }
        if (!blocks_.empty()) {
            lines_.SetID(blocks_.back()->GetID());
            if (merger_.Build(&lines_, scratch_)) set_.Add(&lines_);
            points_.LevelFilter(level, scratch_);
            points_.SortPointLabels();
            set_.Add(&points_);
        }
    }
    CBVDBEntiySet& Set() { return set_; }
    // Every point label of the set, in the order the layout reads them.
    std::vector<const CBVDBGeoMPointLable*> Points() {
        std::vector<const CBVDBGeoMPointLable*> out;
        _tavin_framework::CBVDBGeoObjSet** sets = nullptr;
        const int count = points_.GetLabelSets(_tavin_framework::kBVGeoPointLable, &sets);
        for (int s = 0; s < count; ++s)
            for (int i = 0; i < sets[s]->GetObjects().GetSize(); ++i)
                if (auto* o = sets[s]->GetObjects()[i]) out.push_back(static_cast<const CBVDBGeoMPointLable*>(o));
        return out;
    }

private:
    static _tavin_framework::CBVDBID IdOf(const map_server::DataBlock& block, int level) {
        const map_server::Rect r = *map_server::dataBlockRect(block);
        _tavin_vi::CVArray<_tavin_framework::CBVDBID> ids;
        const _tavin_vi::CVRect inner{int32_t(r.left + 1), int32_t(r.top - 1), int32_t(r.right - 1),
                                      int32_t(r.bottom + 1)};
        _tavin_framework::CBVMDTileEnumerator::EnumerateTiles(level, inner, ids, 0, 0, 0, nullptr);
        return ids.GetSize() ? ids[0] : _tavin_framework::CBVDBID();
    }

    std::vector<std::unique_ptr<CBVDBEntiy>> blocks_;
    _tavin_framework::CBVDTLableMerger merger_;
    CBVDBEntiy points_;
    CBVDBEntiy lines_;
    _tavin_vi::CVBuffer scratch_;
    CBVDBEntiySet set_;
};

// The centre of the town.
constexpr double kCityX = 12959744, kCityY = 4825088;
#endif

// A POI label layer on a view of width x height pixels around a plane point at a level,
// with its camera, data engine, style engine, gate and clock. Layouts run on the calling
// thread; Swap brings the last published one to the front as a frame would.
class LabelLayerRig {
public:
    LabelLayerRig(_tavin_framework::IVStyleInterface* style, int width, int height, double x, double y, float level,
                  float overlook = 0, float rotation = 0) {
        EXPECT_TRUE(EngineStarted());
        layer = _tavin_vi::VNew<CPoiMarkLayer>(V_FILE_LINE);
        _tavin_framework::IVInterface* asked = nullptr;
        EXPECT_EQ(layer->QueryInterface(_tavin_vi::CVString(CPoiMarkLayer::kInterfaceName), &asked), 0u);
        layer->SetStyle(style);
        layer->SetDataEngine(&data);
        layer->SetMapControl(&gate);
        layer->SetTickClock(clock);
        layer->SetUpdateRule(CPoiMarkLayer::kReloadAtRest, 100);
        layer->SetCamera(&camera);
        View(width, height, x, y, level, overlook, rotation);
    }
    ~LabelLayerRig() { layer->Release(); }
    LabelLayerRig(const LabelLayerRig&) = delete;
    LabelLayerRig& operator=(const LabelLayerRig&) = delete;

    // The status and the camera of a view (as a frame sets them).
    void View(int width, int height, double x, double y, float level, float overlook = 0, float rotation = 0) {
        status = CMapStatus();
        status.winRound = {0, 0, width, height};
        status.ptCenter = {x, y};
        status.fLevel = level;
        status.fOverlooking = overlook;
        status.fRotation = rotation;
        camera.UpdateForStatus(status, width, height, std::exp2(level - 18), rotation, overlook, 0);
        const _tavin_framework::CVPoint corners[4] = {{0, height}, {0, 0}, {width, height}, {width, 0}};
        _tavin_framework::CVPoint ground[4];
        camera.UnprojectToPlane(corners, 4, x, y, ground);
        status.mapRound = {ground[0], ground[1], ground[2], ground[3]};
    }
    // A full layout: the view has stood still for the refresh period.
    int FullLayout() {
        layer->UpdateData(status);
        clock.Advance(101);
        return layer->UpdateData(status);
    }
    // A refresh layout: the layer was marked for update.
    int RefreshLayout() {
        layer->MarkForUpdate();
        return layer->UpdateData(status);
    }
    // The published layout brought to the front; the front buffer.
    const CPOIData& Swap() {
        int wait = 1;
        layer->GetDataControl().AcquireFront(status, &wait);
        return *layer->GetDrawnData();
    }
    // The names of the front's point labels, and of its road labels.
    std::vector<std::u16string> PointNames() {
        std::vector<std::u16string> names;
        layer->GetDrawnData()->ForEachPoint(
            [&](const _tavin_vi::CVString&, const PoiMarkPointElement& e) { names.push_back(Utf16Of(e.name)); });
        return names;
    }
    const PoiMarkPointElement* FindPoint(const std::u16string& name) {
        const PoiMarkPointElement* found = nullptr;
        layer->GetDrawnData()->ForEachPoint([&](const _tavin_vi::CVString&, const PoiMarkPointElement& e) {
            if (Utf16Of(e.name) == name) found = &e;
        });
        return found;
    }
    const PoiMarkLineElement* FindLine(const std::u16string& name) {
        const PoiMarkLineElement* found = nullptr;
        layer->GetDrawnData()->ForEachLine([&](const _tavin_vi::CVString&, const PoiMarkLineElement& e) {
            if (Utf16Of(e.name) == name) found = &e;
        });
        return found;
    }
    // The plane point of a window pixel of the view.
    std::pair<int32_t, int32_t> PlaneAt(float sx, float sy) const {
        float px = 0, py = 0;
        camera.UnprojectToPlane(sx, sy, px, py);
        return {int32_t(std::lround(px + status.ptCenter.x)), int32_t(std::lround(py + status.ptCenter.y))};
    }

    CPoiMarkLayer* layer = nullptr;
    _tavin_framework::CMapCamera camera;
    CMapStatus status;
    LabelDataEngine data;
    CountingGate gate;
    ManualTickClock clock;
};

// Every pair of boxes the layout placed that overlap, as text for a failure message.
inline std::string OverlappingBoxes(const CPOIData& data) {
    std::string found;
    const auto& boxes = data.GetPlacedBoxes();
    for (int i = 0; i < boxes.GetSize(); ++i)
        for (int j = i + 1; j < boxes.GetSize(); ++j)
            if (_tavin_vi::CVRect::IsIntersect(&boxes[i].box, &boxes[j].box))
                found += std::to_string(i) + "/" + std::to_string(j) + " ";
    return found;
}

}  // namespace maptest
