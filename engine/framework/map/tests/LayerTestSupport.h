// A minimal concrete layer and layer data for the layer framework's tests.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/map/base/MapRenderGate.h"
#include "framework/map/layer/BaseLayer.h"
#include "framework/map/layer/BaseLayerData.h"

namespace maptest {

// A buffer that remembers which fill it holds.
class SequenceData : public _tavin_framework::CBaseLayerData {
public:
    void Reset() override { sequence = 0; }
    void Merge(CBaseLayerData* previousFront, const _tavin_framework::CMapStatus&) override {
        mergedFrom = previousFront;
    }
    long sequence = 0;
    CBaseLayerData* mergedFrom = nullptr;
};

// A layer with three SequenceData buffers, front, back and work, owned by it.
class TestLayer : public _tavin_framework::CBaseLayer {
public:
    TestLayer() {
        for (SequenceData& b : buffers) b.SetOwner(this);
        data_.SetBuffers(&buffers[0], &buffers[1], &buffers[2]);
    }
    int Draw(const _tavin_framework::CMapStatus&, int) override { return 0; }
    int UpdateData(const _tavin_framework::CMapStatus&) override { return 0; }
    int64_t PassData(int64_t a, int64_t, int64_t) override { return a; }
    int Pick(_tavin_vi::CVBundle&, const _tavin_framework::CVPoint&, int) override { return 0; }
    void ClearData() override { MarkForUpdate(); }

    SequenceData buffers[3];
};

// A render gate that counts what it is asked; thread-safe.
class CountingGate : public _tavin_framework::IVMapRenderGate {
public:
    int PostMessage(uint32_t id, uint32_t wparam, int64_t) override {
        if (id == 39 && wparam == 1000) ++published;
        if (id == 39 && wparam == 102) ++retries;
        return 0;
    }
    std::atomic<int> published{0};
    std::atomic<int> retries{0};
};

}  // namespace maptest
