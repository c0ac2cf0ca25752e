// What one label layout works with: the status it lays out for and a camera made from it
// (the render thread's camera moves on meanwhile), the label area, the collision grid, the
// layer's texture cache, the style looks and the two buffers.
#pragma once

#include <type_traits>


#include "framework/map/camera/MapCameraMath.h"
#include "framework/map/labels/CollisionGrid.h"
#include "framework/map/labels/LabelLooks.h"
#include "framework/map/labels/PoiData.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/status/MapStatus.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

// The window with the band where a tilted map meets the horizon cut off its top: top =
// int(height x (1 - cos(overlook)) x 0.5).
CVRect LabelArea(const CVRect& window, float overlookDegrees);

// Lives for one layout on the data thread.
struct tagLayoutContext {
    // Sets the camera from the status, the label area on the grid, the rounded level and
    // the density. False when the status's window is empty.
    bool Begin(const CMapStatus& layoutStatus);

    // Screen point of a plane point (absolute); false when it does not project.
    bool Project(double x, double y, float& sx, float& sy) const;
    // Absolute plane point under a screen point; false when the ray misses the ground.
    bool Unproject(float sx, float sy, double& x, double& y) const;
    // The size factor of labels at a screen point: depth scale times the display density.
    float LabelScale(float sx, float sy) const;

    const CMapStatus* status = nullptr;
    CMapCameraMath camera;
    CVRect area;
    CCollisionGrid* grid = nullptr;
    CBaseLayer* cache = nullptr;
    CLabelLooks* looks = nullptr;
    CTextMeasures* measures = nullptr;
    CPOIData* work = nullptr;
    const CPOIData* previous = nullptr;
    int styleFileIndex = 0;
    int level = 0;  // the status level rounded to the nearest integer
    float density = 1;
};

// Releases a label's texture references and destroys it.
template <class Element>
void DropLabel(CBaseLayer& cache, Element* element) {
    cache.ReleaseTexture(element->iconKey);
    cache.ReleaseTexture(element->textKey);
    _tavin_vi::VDelete(element);
}

// Stores a placed label in the work buffer with the box it claimed (dropped when it cannot
// be stored).
template <class Element>
void KeepLabel(tagLayoutContext& ctx, const _tavin_vi::CVString& key, Element* element, const CVRect& claimed) {
    if (!ctx.work->Add(key, element)) {
        DropLabel(*ctx.cache, element);
        return;
    }
    ctx.work->AddPlacedBox(claimed, std::is_same_v<Element, PoiMarkLineElement>);
}

}  // namespace _tavin_framework
