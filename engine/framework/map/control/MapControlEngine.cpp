// The engine behind all map controls: making and releasing the shared map-data and style
// components, their first start, and the operations of a control that reach into them.
#include <cstdlib>
#include <cstring>

#include "framework/data/config/BVDCDataBlock.h"
#include "framework/data/offline/BVDCUserdatRecord.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/control/MapControl.h"
#include "framework/map/control/MapControlShared.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/map/style/VStyle.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVComServer;
using _tavin_vi::CVString;

constexpr const char* kDataComponent = "tavin_map_vmapdata_0";
constexpr const char* kDataInterface = "tavin_map_vmapdata_engine";
constexpr uint32_t kStyleOn = 1;
// Data-engine commands: the pictures it keeps for satellite and heat-map tiles that arrive
// empty.
constexpr int kEmptySatelliteImage = 111;
constexpr int kEmptyHeatMapImage = 115;

// The display density of a screen of fdpi dots per inch; an unusable fdpi (absent: 0)
// leaves the density as it was rather than making it 0.
void SetDensityFromDpi(float fdpi) {
    if (!(fdpi > 0)) return;
    SetDisplayDensityScale(fdpi > 180 ? fdpi / 330 : fdpi / 275);
}

// One of the style pack's pictures handed to the data engine: the engine takes a malloc'd
// block over when it answers 1; the style engine's own block is freed here either way.
using ImageGetter = int (IVStyleInterface::*)(uint8_t**, uint32_t*);
void HandImage(IVMapDataengineInterface& engine, IVStyleInterface& style, ImageGetter get, int command) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!(style.*get)(&bytes, &length) || !bytes) return;
    void* copy = length > 0 && length <= uint32_t(INT32_MAX) ? std::malloc(length) : nullptr;
    if (copy) {
        std::memcpy(copy, bytes, length);
        tagBVDCDataBlockParam block{copy, int32_t(length)};
        if (engine.Command(command, &block, nullptr) != 1) std::free(copy);
    }
    _tavin_vi::CVMem::Deallocate(bytes);
}

}  // namespace

uint32_t CMapControlShared::MakeComponents() {
    IVInterface* data = nullptr;
    if (!dataEngine_.load()) {
        CVComServer::RegisterComponent(CVString(kDataComponent), CBVDEQuery::CreateInstance);
        const uint32_t result = CVComServer::CreateInstance(CVString(kDataComponent), CVString(kDataInterface), &data);
        if (result != _tavin_vi::kVComOk) return result;
    }
    if (!style_.load()) {
        CVComServer::RegisterComponent(CVString(CVStyle::kComponentName), CVStyle::CreateInstance);
        IVInterface* style = nullptr;
        const uint32_t result = CVComServer::CreateInstance(CVString(CVStyle::kComponentName),
                                                            CVString(CVStyle::kInterfaceName), &style);
        if (result != _tavin_vi::kVComOk) {
            if (data) data->Release();
            return result;
        }
        auto* engine = static_cast<IVStyleInterface*>(style);
        engine->SetState(kStyleOn);
        style_.store(engine);
    }
    if (data) dataEngine_.store(static_cast<IVMapDataengineInterface*>(data));
    return _tavin_vi::kVComOk;
}

void CMapControlShared::ReleaseComponents() {
    if (IVMapDataengineInterface* data = dataEngine_.exchange(nullptr)) data->Release();
    if (IVStyleInterface* style = style_.exchange(nullptr)) style->Release();
    engineInitialised_.store(0);
}

int CMapControlShared::StartEngine(const tagMapEngineParams& params) {
    if (const int kept = engineInitialised_.load()) return kept;
    IVMapDataengineInterface* engine = dataEngine_.load();
    if (!engine) return 0;
    const int densityClass = params.ndpi < 181 ? 1 : 2;
    const int result = engine->Init(params.cfgDataRoot, params.styleResPath, params.vmpDataRoot, params.tmpDataRoot,
                                    params.tmpDataPast, params.importRoot, params.viewSize, densityClass,
                                    params.mapTmpMax, params.domTmpMax, params.itsTmpMax);
    IVStyleInterface* style = style_.load();
    if (result && style) {
        SetDensityFromDpi(params.fdpi);
        if (!style->OpenPack(params.styleResPath, CVString("ResPack.rs")) || !style->LoadStyles() ||
            !style->SetMode(params.styleResPath, params.ndpi, 0, 1.0f)) {
            style->ClearLevels();
            style->FreeStyles();
            return 0;
        }
        HandImage(*engine, *style, &IVStyleInterface::GetSatelliteEmptyImage, kEmptySatelliteImage);
        HandImage(*engine, *style, &IVStyleInterface::GetEmptyHeatMapImage, kEmptyHeatMapImage);
    }
    engineInitialised_.store(result);
    return result;
}

// A city download keeps the engine's workers going in the background; otherwise they are
// parked until the foreground.
int CVMapControl::OnBackground() {
    _tavin_vi::CVArray<CBVDCUserdatRecord> records;
    IVMapDataengineInterface* engine = CMapControlShared::Get().GetDataEngine();
    if (engine && engine->Command(CBVMDDataVMP::kOfflineRecords, nullptr, &records) == 1)
        for (int i = 0; i < records.GetSize(); ++i)
            if (records[i].local.d == kBVDCCityDownloading) return 1;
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
