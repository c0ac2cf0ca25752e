/*
 * Implements the POI label layer over three CPOIData buffers that the data control hands out as
 * work, front and waiting buffers. On the data thread, UpdateData asks CheckUpdate what changed
 * and lets the markers mark the collision grid. LayOut then fills the work buffer, with the front
 * buffer as the previous layout, and publishes it. On the render thread, Draw acquires the front
 * buffer and draws it in passes. markersLock_ guards the marker list, and layoutLock_ keeps a
 * layout and ClearData apart. The upload budget set after a layout is read by the next Draw.
 */
#include "framework/map/labels/PoiMarkLayer.h"

#include <GLES/gl.h>

#include <cmath>

#include "framework/data/query/BVDEQuery.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/map/labels/LabelDrawer.h"
#include "framework/map/labels/LabelLayout.h"
#include "framework/map/style/StyleInterface.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

constexpr uint32_t kVectorMap = 1;
// The style file index stored while the satellite map is on.
constexpr int kSatelliteStyles = 2;

}  // namespace

CPoiMarkLayer::CPoiMarkLayer() {
    // Both mutexes are created before anything can lock them.
    markersLock_.Create();
    layoutLock_.Create();
    // Thousands of labels share this cache; its map never rehashes.
    textures_.InitHashTable(4093, false);
    // Each buffer's Reset releases its textures into this layer's cache.
    for (CPOIData& buffer : buffers_) buffer.SetOwner(this);
    data_.SetBuffers(&buffers_[0], &buffers_[1], &buffers_[2]);
}

CPoiMarkLayer::~CPoiMarkLayer() {
    // The buffers are detached from the data control before they are emptied, so it can no longer
    // hand them out.
    data_.SetBuffers(nullptr, nullptr, nullptr);
    for (CPOIData& buffer : buffers_) buffer.Reset();
}

void CPoiMarkLayer::SetFlag(uint32_t flag) {
    CBaseLayer::SetFlag(flag);
    // Only flag 1 copies the satellite choice into the style index. Example: with flag 0,
    // SetSatellite(1) stores 2 in satellite_, but styleFileIndex_ stays 0 until SetFlag(1).
    if (flag == 1) styleFileIndex_.store(satellite_.load());
}

void CPoiMarkLayer::SetSatellite(int on) {
    satellite_.store(on ? kSatelliteStyles : 0);
    SetFlag(GetFlag());
}

void CPoiMarkLayer::AddExtElement(const PoiMarkExtElement& element) {
    CScopedLocks hold{&markersLock_};
    // Duplicates are allowed. The lock is the one PrepareGrid holds while it calls the callbacks.
    markers_.Add(element);
}

void CPoiMarkLayer::RemoveExtElement(void* target) {
    CScopedLocks hold{&markersLock_};
    // Index-based removal followed by an immediate return, so the shift after RemoveAt never skips
    // an element.
    for (int i = 0; i < markers_.GetSize(); ++i) {
        if (markers_[i].target != target) continue;
        markers_.RemoveAt(i);
        return;
    }
}

void CPoiMarkLayer::ClearData() {
    {
        // The inner scope waits for a running layout and drops the lock before MarkForUpdate.
        CScopedLocks hold{&layoutLock_};
        for (CPOIData& buffer : buffers_) buffer.Reset();
    }
    MarkForUpdate();
}

const CPOIData* CPoiMarkLayer::GetDrawnData() const {
    return static_cast<const CPOIData*>(data_.GetBuffer(CDataControl::kFront));
}

int CPoiMarkLayer::PrepareGrid(const CMapStatus& status, int changed) {
    // The grid takes the window size, and failing to get one yields -1.
    if (!grid_.Prepare(status.winRound.Width(), status.winRound.Height())) return -1;
    CScopedLocks hold{&markersLock_};
    int result = 0;
    for (int i = 0; i < markers_.GetSize(); ++i)
        if (markers_[i].callback) result |= markers_[i].callback(markers_[i].target, status, grid_.Record(), changed);
    return result ? 1 : 0;
}

int CPoiMarkLayer::UpdateData(const CMapStatus& status) {
    if (!dataEngine_) return 0;
    const uint32_t state = CheckUpdate(status);
    // The markers are told whether a forced reload or a reload at rest is underway.
    const int changed = PrepareGrid(status, state == kForcedReload || state == kReloadAtRest);
    // Without a grid no layout is made: the last one stays on screen.
    if (changed < 0) return 0;
    // Marker change or reload at rest gives a full layout, and a forced reload alone gives a
    // partial one. Otherwise nothing is laid out, and 1 is returned only while data waits.
    bool full = false;
    if (changed || state == kReloadAtRest)
        full = true;
    else if (state != kForcedReload)
        return state == kDataWaiting ? 1 : 0;
    LayOut(status, full);
    // The budget is 50 after a full layout and 5 after a partial one.
    uploadBudget_.store(full ? kUploadBudgetAfterLayout : kUploadBudget);
    return 1;
}

void CPoiMarkLayer::LayOut(const CMapStatus& status, bool full) {
    ClearUpdateState();
    CScopedLocks hold{&layoutLock_};
    // Example: a level of 15.6 rounds to 16. The int16_t cast keeps the low 16 bits for the query.
    const int level = int(std::lround(status.fLevel));
    CBVDBEntiySet* entities = dataEngine_->GetLabelEntitySet(kVectorMap, int(int16_t(level)), &status.mapRound, 0);
    // With no valid entities nothing is published, and the front buffer stays on screen.
    if (!entities || !entities->IsValid()) return;

    // With ready cleared under the exchange lock, the front read here stays where it is
    // (or becomes the waiting buffer, which only this thread changes) until Publish.
    data_.Lock();
    auto* work = static_cast<CPOIData*>(data_.GetBuffer(CDataControl::kWork));
    auto* front = static_cast<CPOIData*>(data_.GetBuffer(CDataControl::kFront));
    data_.ClearReady();
    data_.Unlock();
    // Ready has already been cleared, so returning here publishes nothing.
    if (!work) return;

    CStyleReadScope reading(style_);
    // The work buffer gives back its old references before reuse. The front buffer passed as
    // previous lets kept labels copy its elements and take their own references.
    work->Reset();
    work->SetLevel(uint32_t(level));
    tagLayoutContext ctx;
    ctx.grid = &grid_;
    ctx.cache = this;
    ctx.looks = &layoutLooks_;
    ctx.measures = &measures_;
    ctx.work = work;
    ctx.previous = front;
    ctx.styleFileIndex = styleFileIndex_.load();
    layoutLooks_.Reset(style_, ctx.styleFileIndex);
    if (ctx.Begin(status)) RunLabelLayout(ctx, *entities, full);
    layoutLooks_.Reset(nullptr, 0);  // no pixels kept between layouts
    // Runs even when Begin fails, so an empty or partial work buffer is published then.
    data_.Publish();
}

int CPoiMarkLayer::Draw(const CMapStatus& status, int pass) {
    if (!IsShown()) return 0;
    int keepDrawing = 0;
    const auto* data = static_cast<const CPOIData*>(data_.AcquireFront(status, &keepDrawing));
    // Stored before the null check, so Pick projects with the latest drawn status even when
    // nothing is drawn.
    drawnStatus_ = status;
    if (!data) return keepDrawing;
    glRotatef(status.fOverlooking, 1, 0, 0);
    glRotatef(status.fRotation, 0, 0, 1);
    // Example: layout at 16 and map at 15.3 gives 0.7, so point labels and line icons draw but
    // road names (limit 0.5) do not. Zooming in past the layout level makes the depth negative,
    // and everything draws.
    const float depth = float(data->GetLevel()) - status.fLevel;
    drawLooks_.Reset(style_, styleFileIndex_.load());
    CLabelDrawer::Setup setup;
    setup.cache = this;
    setup.looks = &drawLooks_;
    setup.gate = mapControl_;
    setup.camera = camera_;
    setup.status = &status;
    setup.budget = uploadBudget_.load();
    CLabelDrawer drawer(setup);
    if (camera_) {
        // Pass 1 or 0 draws point labels, and pass 2 or 0 draws the labels along roads.
        if ((pass == 0 || pass == 1) && depth <= kPointLabelDepth) drawer.DrawPointLabels(*data);
        if ((pass == 0 || pass == 2) && depth <= kPointLabelDepth) drawer.DrawLineIcons(*data);
        if ((pass == 0 || pass == 2) && depth <= kRoadNameDepth) drawer.DrawLineNames(*data);
    }
    uploadCount_ = drawer.GetUploadCount();
    return keepDrawing;
}

}  // namespace _tavin_framework
