// A style engine for tests that answers nothing: tests derive from it and override what
// they need.
#pragma once

#include "framework/map/style/StyleInterface.h"

namespace maptest {

// Every override gives back a fixed value, a null pointer, a zeroed out-parameter or nothing,
// whatever the arguments, so a derived stub replaces only what its case reads.
class NullStyle : public _tavin_framework::IVStyleInterface {
public:
    // Refuses every interface name and never writes the out-pointer, so callers must not read it
    // afterwards.
    uint32_t QueryInterface(const _tavin_vi::CVString&, _tavin_framework::IVInterface**) override {
        return _tavin_vi::kVComNoInterface;
    }
    // No reference count is kept: AddRef and Release both return 0 and nothing is freed, so the
    // owning test decides the object's lifetime.
    int Release() override { return 0; }
    int AddRef() override { return 0; }
    void SetState(uint32_t) override {}
    int OpenPack(const _tavin_vi::CVString&, const _tavin_vi::CVString&) override { return 0; }
    // Returns 1 for any mode, where most other members here return 0.
    int SetMode(const _tavin_vi::CVString&, int, int, float) override { return 1; }
    int SwapLoaded() override { return 0; }
    void ClearLevels() override {}
    _tavin_framework::tagStyleRecord* GetStyle(uint32_t, int, uint32_t, int) override { return nullptr; }
    // Writes all four channels, giving transparent black, so callers never read unset values.
    void GetBackgroundColour(int, float rgba[4]) override { rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0; }
    int GetEmptyHeatMapImage(uint8_t**, uint32_t*) override { return 0; }
    int GetSatelliteEmptyImage(uint8_t**, uint32_t*) override { return 0; }
    // Writes through w2 and h2 without a null check, so both must point at valid storage.
    void GetPowerOfTwoSize(uint32_t, uint32_t, uint32_t* w2, uint32_t* h2) override { *w2 = *h2 = 0; }
    int GetImage(_tavin_framework::tagImageRes&) override { return 0; }
    int GetBitmap(_tavin_framework::tagImageRes&) override { return 0; }
    int LoadStyles() override { return 0; }
    void FreeStyles() override {}
    _tavin_framework::tagImageRes* GetPointImage(int) override { return nullptr; }
    const _tavin_framework::tagLineStyle* GetLineStyle(uint32_t) override { return nullptr; }
    void BeginRead() override {}
    void EndRead() override {}
};

}  // namespace maptest
