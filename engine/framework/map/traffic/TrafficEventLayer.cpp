// The traffic-event layer's data side and its picking.
#include "framework/map/traffic/TrafficEventLayer.h"

#include <cmath>
#include <cstring>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/geo/BVDBGeoEventLable.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/map/layer/PickGeometry.h"
#include "framework/map/style/StyleInterface.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

// The 8-bit key as text, up to its terminator or the field's end.
CVString KeyText(const char (&key)[CBVDBGeoMEventLable::kKeyBytes]) {
    // The buffer is one byte longer than the field and zero-filled, so a key that fills every byte
    // still ends.
    char text[CBVDBGeoMEventLable::kKeyBytes + 1] = {};
    std::memcpy(text, key, sizeof key);
    return CVString(text);
}

}  // namespace

// Walks entities, their layers, each layer's object sets and their objects. Only kBVGeoEventLable
// layers are read, and their objects are taken as CBVDBGeoMEventLable. Without an owner or style
// engine, nothing is added.
void CTrafficEventData::AddEntitySet(CBVDBEntiySet& set, int styleFile) {
    CBaseLayer* owner = GetOwner();
    IVStyleInterface* style = owner ? owner->GetStyleEngine() : nullptr;
    if (!style) return;
    auto& entities = set.GetEntities();
    for (int e = 0; e < entities.GetSize(); ++e) {
        if (!entities[e]) continue;
        for (int l = 0; l < entities[e]->GetLayerCount(); ++l) {
            const CBVDBGeoLayer* layer = entities[e]->GetLayer(l);
            if (!layer || layer->GetLayerType() != kBVGeoEventLable) continue;
            for (int s = 0; s < layer->GetSetCount(); ++s) {
                const CBVDBGeoObjSet& objects = *layer->GetSet(s);
                for (int o = 0; o < objects.GetObjects().GetSize(); ++o) {
                    const auto& label = static_cast<const CBVDBGeoMEventLable&>(*objects.GetObjects()[o]);
                    // The label's style id is looked up as a point style at the set's level in
                    // styleFile.
                    const auto* point = StyleRecordAs<tagImageRes>(
                        style->GetStyle(uint32_t(label.style), set.GetLevel(), kStyleKindPoint, styleFile));
                    if (!point || point->name.IsEmpty()) continue;
                    tagLabelStyle icon;
                    icon.kind = tagLabelStyle::kIcon;
                    icon.image.name = point->name;
                    // Each kept element takes one texture reference, which Reset gives back; an
                    // element that gets none is left out, so the count stays balanced.
                    if (!owner->AddLabelTextureRef(point->name, &icon, nullptr)) continue;
                    tagTrafficEventElement element;
                    element.styleId = label.style;
                    element.id = KeyText(label.key);
                    element.title = label.title;
                    element.iconKey = point->name;
                    element.x = label.x;
                    element.y = label.y;
                    events.Add(element);
                }
            }
        }
    }
}

// Each element's icon reference is released before emptying, so a second call releases nothing
// more; the destructor calls this too.
void CTrafficEventData::Reset() {
    if (CBaseLayer* owner = GetOwner())
        for (int i = 0; i < events.GetSize(); ++i) owner->ReleaseTexture(events[i].iconKey);
    events.RemoveAll();
}

CTrafficEventLayer::CTrafficEventLayer() {
    for (CTrafficEventData& buffer : buffers_) buffer.SetOwner(this);
    data_.SetBuffers(&buffers_[0], &buffers_[1], &buffers_[2]);
}

void CTrafficEventLayer::SetFlag(uint32_t flag) {
    CBaseLayer::SetFlag(flag);
    static constexpr uint32_t kStyleFiles[] = {1, 7, 10};
    // Flag 2 selects style file 7; flag 0 or 4 keeps the last one. It is atomic because UpdateData
    // reads it on the data thread.
    if (flag >= 1 && flag <= 3) styleFile_.store(kStyleFiles[flag - 1]);
}

void CTrafficEventLayer::ClearData() {
    // All three buffers, front included, are reset under the lock, so a pick finds no events and
    // every icon reference goes. MarkForUpdate then asks for a refill.
    data_.Lock();
    for (CTrafficEventData& buffer : buffers_) buffer.Reset();
    data_.Unlock();
    MarkForUpdate();
}

int CTrafficEventLayer::UpdateData(const CMapStatus& status) {
    if (!dataEngine_) return 0;
    const uint32_t reason = CheckUpdate(status);
    if (reason == 0) return 0;
    if (reason == kDataWaiting) return 1;
    ClearUpdateState();
    auto* work = static_cast<CTrafficEventData*>(data_.GetBuffer(CDataControl::kWork));
    if (!work) return 0;
    // Resetting first gives back the icon references of whatever the work buffer held before.
    work->Reset();
    CStyleReadScope reading(style_);
    // The zoom level rounds to the nearest whole level, with halves going away from zero: 14.5
    // reads as 15.
    const int level = int(std::lround(status.fLevel));
    if (CBVDBEntiySet* set =
            dataEngine_->GetLabelEntitySet(kBVDataTypeTraffic, int16_t(level), &status.mapRound, kBVLabelTrafficEvents))
        work->AddEntitySet(*set, int(styleFile_.load()));
    // An empty result publishes an empty buffer: the events of the last view go.
    data_.Publish();
    return 1;
}

int CTrafficEventLayer::Pick(CVBundle& out, const CVPoint& point, int tolerance) {
    // A pick needs the data engine, a shown layer and a non-zero flag.
    if (!dataEngine_ || !IsShown() || GetFlag() == 0) return 0;
    data_.Lock();
    const auto* front = static_cast<const CTrafficEventData*>(data_.GetBuffer(CDataControl::kFront));
    const tagTrafficEventElement* best = nullptr;
    // The limit shrinks to each accepted distance, and an equal distance replaces the pick:
    // tolerance 10 with distances 8, 5, 5 picks the third, with dis 5. Distances are truncated, so
    // 5.9 counts as 5. A negative tolerance becomes a very large limit.
    uint32_t limit = uint32_t(tolerance);
    if (front) {
        for (int i = 0; i < front->events.GetSize(); ++i) {
            const tagTrafficEventElement& event = front->events[i];
            const double dx = double(event.x) - point.x, dy = double(event.y) - point.y;
            const uint32_t distance = uint32_t(std::sqrt(dx * dx + dy * dy));
            if (distance > limit) continue;
            best = &event;
            limit = distance;
        }
    }
    if (!best) {
        data_.Unlock();
        return 0;
    }
    CVBundle event;
    event.SetInt(CVString("ty"), tagTrafficEventElement::kKind);
    event.SetInt(CVString("dis"), int(limit));
    event.SetString(CVString("ud"), best->id);
    event.SetString(CVString("tx"), best->title);
    const CVString geometry = PickGeometryText(best->x, best->y);
    if (!geometry.IsEmpty()) event.SetString(CVString("geo"), geometry);
    // The detail is looked up by the key's first 32 bytes of UTF-8 in a zero-filled field.
    char key[CBVDBGeoMEventLable::kKeyBytes] = {};
    // The id is copied while still locked, because best points into the front buffer, which may
    // change once the lock is released.
    const CVString id = best->id;
    data_.Unlock();
    // Each UTF-16 unit is cut to its low byte. Longer ids are cut at the field's length, and
    // shorter ones stay zero-ended.
    for (int i = 0; i < id.GetLength() && i < CBVDBGeoMEventLable::kKeyBytes; ++i) key[i] = char(id.GetAt(i));
    CBVDBGeoMEventLable detail;
    // The times and detail are added only when the command answers 1; the pick succeeds either
    // way.
    if (dataEngine_->Command(kEventDetailCommand, key, &detail) == 1) {
        event.SetInt(CVString("iest"), detail.startTime);
        event.SetInt(CVString("ieend"), detail.endTime);
        event.SetString(CVString("iedetail"), detail.description);
    }
    _tavin_vi::CVArray<CVBundle, CVBundle&> dataset;
    dataset.Add(event);
    out.SetBundleArray(CVString("dataset"), dataset);
    return 1;
}

}  // namespace _tavin_framework
