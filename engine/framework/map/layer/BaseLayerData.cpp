/*
 * Base buffer hooks: swapping in merges nothing, and leaving the front sweeps the owner's unused
 * GL objects.
 */
#include "framework/map/layer/BaseLayerData.h"

#include "framework/map/layer/BaseLayer.h"

namespace _tavin_framework {

void CBaseLayerData::Merge(CBaseLayerData* /*previousFront*/, const CMapStatus& /*status*/) {}

void CBaseLayerData::OnSwappedOut() {
    if (owner_) owner_->SweepGLCache();
}

}  // namespace _tavin_framework
