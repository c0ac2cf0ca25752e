// The engine behind all map controls: making and releasing the shared map-data and style
// components, their first start, and the operations of a control that reach into them.
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/control/MapControl.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/map/style/StyleInterface.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVComServer;
using _tavin_vi::CVString;

constexpr const char* kDataComponent = "tavin_map_vmapdata_0";
constexpr const char* kDataInterface = "tavin_map_vmapdata_engine";
constexpr const char* kStyleComponent = "tavin_map_style_0";
constexpr const char* kStyleInterface = "tavin_map_style_engine";
constexpr uint32_t kStyleOn = 1;

// The display density of a screen of fdpi dots per inch; an unusable fdpi (absent: 0)
// leaves the density as it was rather than making it 0.
void SetDensityFromDpi(float fdpi) {
    if (!(fdpi > 0)) return;
    SetDisplayDensityScale(fdpi > 180 ? fdpi / 330 : fdpi / 275);
}

}  // namespace

uint32_t CMapControlShared::MakeComponents() {
    IVInterface* data = nullptr;
    if (!dataEngine_.load()) {
        const uint32_t result = CVComServer::CreateInstance(CVString(kDataComponent), CVString(kDataInterface), &data);
        if (result != _tavin_vi::kVComOk) return result;
    }
    if (!style_.load()) {
        IVInterface* style = nullptr;
        const uint32_t result =
            CVComServer::CreateInstance(CVString(kStyleComponent), CVString(kStyleInterface), &style);
        if (result != _tavin_vi::kVComOk) {
            if (data) data->Release();
            return result;
        }
        auto* engine = static_cast<IVStyleInterface*>(style);
        engine->SetState(kStyleOn);
        style_.store(engine);
    }
    if (data) dataEngine_.store(reinterpret_cast<IVMapDataengineInterface*>(data));
    return _tavin_vi::kVComOk;
}

void CMapControlShared::ReleaseComponents() {
    if (IVMapDataengineInterface* data = dataEngine_.exchange(nullptr))
        reinterpret_cast<IVInterface*>(data)->Release();
    if (IVStyleInterface* style = style_.exchange(nullptr)) style->Release();
    engineInitialised_.store(0);
}

int CMapControlShared::StartEngine(const tagMapEngineParams& params) {
    if (const int kept = engineInitialised_.load()) return kept;
    if (!dataEngine_.load()) return 0;
    const int result = 1;
    if (IVStyleInterface* style = style_.load()) {
        SetDensityFromDpi(params.fdpi);
        if (!style->OpenPack(params.styleResPath, CVString("ResPack.rs")) || !style->LoadStyles() ||
            !style->SetMode(params.styleResPath, params.ndpi, 0, 1.0f)) {
            style->ClearLevels();
            style->FreeStyles();
            return 0;
        }
    }
    engineInitialised_.store(result);
    return result;
}

int CVMapControl::OnBackground() {
    _tavin_vi::CVThreadControlMan::GetInstance()->Suspend(1);
    return 0;
}

// While the shared list lock is held no data pass runs, so no layer of any control is
// inside the old styles when they go.
void CVMapControl::SwapLoadedStyles() {
    CMapControlShared& shared = CMapControlShared::Get();
    CMapControlShared::MainThreadHold hold;
    CScopedLocks locks{&dataMutex_, &drawMutex_, &listMutex_};
    if (IVStyleInterface* style = shared.GetStyle()) style->SwapLoaded();
    skipSdkHeatMapReleaseOnce_.store(1);
    ReleaseGLResources();
}

}  // namespace _tavin_framework
