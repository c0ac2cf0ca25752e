// Bringing a map control up: the initialisation bundle, the engine's first start, the
// control's network components, and joining the live controls.
#include "framework/map/control/MapControl.h"

#include "framework/data/common/VCommonMemCacheEngine.h"
#include "framework/map/control/MapControlShared.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVBundle;
using _tavin_vi::CVComServer;
using _tavin_vi::CVString;

constexpr int kHttpTimeOutMs = 10000;

CVString StringOf(const CVBundle& params, const char* key) {
    const CVString* value = params.GetString(CVString(key));
    return value ? *value : CVString();
}

int IntOf(const CVBundle& params, const char* key) { return params.GetInt(CVString(key)); }

}  // namespace

tagMapEngineParams tagMapEngineParams::FromBundle(const CVBundle& params) {
    tagMapEngineParams p;
    p.cfgDataRoot = StringOf(params, "cfgdataroot");
    p.vmpDataRoot = StringOf(params, "vmpdataroot");
    p.tmpDataRoot = StringOf(params, "tmpdataroot");
    p.tmpDataPast = StringOf(params, "tmpdatapast");
    p.importRoot = StringOf(params, "importroot");
    p.styleResPath = StringOf(params, "stylerespath");
    if (const CVBundle* size = params.GetBundle(CVString("viewsize"))) {
        p.viewSize.width = IntOf(*size, "cx");
        p.viewSize.height = IntOf(*size, "cy");
    }
    p.ndpi = IntOf(params, "ndpi");
    p.fdpi = params.GetFloat(CVString("fdpi"));
    p.mapTmpMax = IntOf(params, "maptmpmax");
    p.domTmpMax = IntOf(params, "domtmpmax");
    p.itsTmpMax = IntOf(params, "itstmpmax");
    return p;
}

int CVMapControl::Init(const CVBundle& params) {
    const int result = CMapControlShared::Get().StartEngine(tagMapEngineParams::FromBundle(params));
    CreateNetworkComponents();
    SetMapMode(1);
    // A control joins the live controls once, however often it is initialised.
    if (!initialised_.exchange(1)) {
        CMapControlShared::MainThreadHold hold;
        CMapControlShared::Get().AddLive(this);
    }
    return result;
}

// What the control keeps for its usage reports: an HTTP client of the shared pool and the
// client parameters. Either may be missing (not registered); nothing fails for it.
void CVMapControl::CreateNetworkComponents() {
    if (!httpClientPool_) {
        IVInterface* pool = nullptr;
        if (CVComServer::CreateInstance(CVString("tavin_base_httpclientpool_0"),
                                        CVString("tavin_base_httpclientpool_control"), &pool) == 0 &&
            pool)
            httpClientPool_ = static_cast<IVHttpClientPoolInterface*>(pool);
    }
    if (httpClientPool_ && !httpClient_) {
        httpClient_ = httpClientPool_->GetHttpClient();
        if (httpClient_) httpClient_->SetTimeOut(kHttpTimeOutMs);
    }
    if (!memCache_) {
        IVInterface* cache = nullptr;
        if (CVComServer::CreateInstance(CVString(CVCommonMemCacheEngine::kComponentName),
                                        CVString(CVCommonMemCacheEngine::kInterfaceName), &cache) == 0 &&
            cache)
            memCache_ = static_cast<IVCommonMemCacheInterface*>(cache);
    }
}

void CVMapControl::ReleaseNetworkComponents() {
    if (httpClient_) httpClientPool_->ReleaseHttpClient(httpClient_);
    httpClient_ = nullptr;
    if (httpClientPool_) httpClientPool_->Release();
    httpClientPool_ = nullptr;
    if (memCache_) memCache_->Release();
    memCache_ = nullptr;
}

}  // namespace _tavin_framework
