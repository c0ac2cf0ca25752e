/*
 * Brings the engine's shared components up and down for the SDK through one instance that is never
 * destroyed. InitResourcePaths installs bundled files through CopyResourceFile. InitComponents
 * starts the platform layer and the component registry, registers factories, then makes the
 * client-parameter cache, the settings store and the network probe, keeping each interface pointer
 * it gets. Start and Stop bracket the HTTP layer and the message observation. ReleaseComponents
 * drops all three held components and is also the failure path of InitComponents and Start.
 */
#include "framework/map/appman/AppMan.h"

#include "framework/data/common/VCommonMemCacheEngine.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "framework/map/appman/ResourceFile.h"
#include "framework/map/style/VStyle.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/http/NetworkDetectEngine.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VPlatform.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVComServer;
using _tavin_vi::CVString;

constexpr const char* kHttpClientPoolComponent = "tavin_base_httpclientpool_0";
constexpr const char* kNetworkDetectComponent = "tavin_base_networkdetect_0";
constexpr const char* kNetworkDetectInterface = "tavin_base_networkdetect_interface";

// The settings store: Documents/cfg/sysconfig.sdb, and the file an older client kept its
// settings in. The sqlite engine keeps every key; the two disk figures only switch the disk
// on, the first is the memory cache in front of it.
constexpr const char* kSysConfigFolder = "cfg/";
constexpr const char* kSysConfigStore = "sysconfig";
constexpr const char* kSysConfigLegacyFile = "sysconfig.dat";
constexpr int kSysConfigMemoryCount = 64;
constexpr int kSysConfigFileCount = 1024;
constexpr int kSysConfigSizeLimit = 1 << 20;

// Takes the member by reference so the held pointer is nulled as well as released; a null one is
// skipped, so releasing twice does nothing more.
template <class Interface>
void ReleaseAndForget(Interface*& component) {
    if (component) component->Release();
    component = nullptr;
}

}  // namespace

// The first call makes the instance; a function-local static's initialiser runs once even when
// several threads reach it together.
CAppMan* CAppMan::GetInstance() {
    // Never destroyed: the SDK may still call it during static teardown.
    static CAppMan* const instance = _tavin_vi::VNew<CAppMan>(V_FILE_LINE);
    return instance;
}

void CAppMan::InitResourcePaths(int& version) {
    CVString documents, resources;
    _tavin_vi::V_GetDocumentDir(documents);
    _tavin_vi::V_GetModuleFileDir(resources);
    // sdkScreenScale picks both the folder and the config variant: 2.0 gives cfg/h/ and the
    // _Retina sources, 1.0 gives cfg/l/ and the plain ones.
    const bool retina = host_.sdkScreenScale > 1.0f;
    const CVString styleDir = documents + "cfg/a/";
    const CVString configDir = documents + (retina ? "cfg/h/" : "cfg/l/");
    if (!_tavin_vi::CVFile::IsDirectoryExist(styleDir)) _tavin_vi::CVFile::CreateDirectory(styleDir);
    if (!_tavin_vi::CVFile::IsDirectoryExist(configDir)) _tavin_vi::CVFile::CreateDirectory(configDir);
    // The folders are made on every call, before this check, so they exist even when the installed
    // files are current; version is only read and raised here, and keeping it is left to the
    // caller.
    if (version >= kResourceVersion) return;

    // The copy results are not checked, and version is raised below regardless, so a later call
    // with the raised value installs nothing.
    CopyResourceFile(resources + "ResPack.rs", styleDir + "ResPack.rs");
    // A pack update waiting from the last run is older than the pack just installed.
    _tavin_vi::CVFile::Remove(styleDir + "ResPack.rs_new");
    _tavin_vi::CVFile::Remove(styleDir + "ResPack.rs_svc");
    for (const char* style : {"mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty"})
        CopyResourceFile(resources + style, styleDir + style);
    for (const char* config : {"DVDirectory", "DVHotcity", "DVVersion"}) {
        // Only the source name carries the variant: DVVersion_Retina.cfg is installed as
        // cfg/h/DVVersion.cfg, the same target name as the plain variant.
        const CVString source = resources + config + (retina ? "_Retina.cfg" : ".cfg");
        CopyResourceFile(source, configDir + config + ".cfg");
    }
    version = kResourceVersion;
}

// Detaches from every message, so no message is delivered to a destroyed observer.
CAppMan::~CAppMan() { _tavin_vi::CVMsg::DetachAllMsgObserver(this); }

// The platform layer and thread lock come before the registry, and the factories are registered
// before anything is made. Failures of the settings store and the probe are ignored; owner_ is set
// only when the call succeeds.
bool CAppMan::InitComponents(void* owner) {
    _tavin_vi::V_GlobalInit();
    _tavin_vi::V_InitThreadLock();
    CVComServer::InitComServer();
    _tavin_vi::V_RegisterDataStorage();
    CVComServer::RegisterComponent(CVString(kHttpClientPoolComponent), CVHttpClientPool::CreateInstance);
    CVComServer::RegisterComponent(CVString(CVStyle::kComponentName), CVStyle::CreateInstance);
    // The starting net value is the text "0"; OnNetworkStateChanged can store another later.
    if (!InitCommonMemCache(CVString("0"))) {
        ReleaseComponents();
        return false;
    }
    OpenSysConfig();
    InitNetworkDetect();
    owner_ = owner;
    return true;
}

// Registered for the map controls, which find it by name, even when a cache is already held:
// a network change before InitComponents makes the cache, and InitComponents then empties the
// registry. Made through its factory directly, so that such an early change still gets one.
bool CAppMan::CreateCommonMemCache() {
    CVComServer::RegisterComponent(CVString(CVCommonMemCacheEngine::kComponentName),
                                   CVCommonMemCacheEngine::CreateInstance);
    if (memCache_) return true;
    IVInterface* component = nullptr;
    // A nonzero result and a null interface both count as failure, and nothing is held then.
    if (CVCommonMemCacheEngine::CreateInstance(CVString(CVCommonMemCacheEngine::kInterfaceName), &component) != 0 ||
        !component)
        return false;
    memCache_ = static_cast<IVCommonMemCacheInterface*>(component);
    return true;
}

bool CAppMan::InitCommonMemCache(const CVString& net) {
    if (!CreateCommonMemCache()) return false;
    _tavin_vi::CVBundle parameters;
    CVString version;
    // The version text comes from three fixed numbers, giving "2.5.0".
    version.Format(CVString("%d.%d.%d").GetBuffer(), 2, 5, 0);
    parameters.SetString(CVString("sv"), version);
    parameters.SetString(CVString("cpu"), CVString("ARMv7"));
    parameters.SetString(CVString("glr"), CVString("Adreno"));
    parameters.SetString(CVString("glv"), CVString("OpenGLES"));
    parameters.SetString(CVString("resid"), CVString("02"));
    parameters.SetString(CVString("channel"), host_.channel);
    parameters.SetString(CVString("mb"), host_.deviceModel);
    parameters.SetString(CVString("os"), CVString("iphone") + host_.systemVersion);
    // The pixel size uses a factor of 2 for any screen scale above 1 and 1 otherwise, truncated:
    // 375 x 667 points at scale 3 gives 750 x 1334, not 1125 x 2001.
    const float doubled = host_.screenScale > 1.0f ? 2.0f : 1.0f;
    parameters.SetInt(CVString("screen_x"), int(host_.screenWidthPt * doubled));
    parameters.SetInt(CVString("screen_y"), int(host_.screenHeightPt * doubled));
    // dpi is 163 times the SDK scale, truncated, for both axes: a scale of 2 gives 326.
    const int dpi = int(163.0f * host_.sdkScreenScale);
    parameters.SetInt(CVString("dpi_x"), dpi);
    parameters.SetInt(CVString("dpi_y"), dpi);
    parameters.SetString(CVString("pcn"), host_.bundleId);
    parameters.SetString(CVString("cuid"), host_.deviceId);
    parameters.SetString(CVString("net"), net);
    parameters.SetString(CVString("appid"), CVString("-1"));
    // Init runs on every call, also when the cache was already held, so each call passes the full
    // parameter set again.
    memCache_->Init(parameters);
    return true;
}

// Opened here because its users (the city-file reader's byte counter) only create it and
// would otherwise find its store closed.
bool CAppMan::OpenSysConfig() {
    // Unlike the cache's factory, this one is registered only while no store is held.
    if (sysConfig_) return true;
    CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
    IVInterface* component = nullptr;
    if (CVComServer::CreateInstance(CVString(CVSysConfig::kComponentName), CVString(CVSysConfig::kInterfaceName),
                                    &component) != 0 ||
        !component)
        return false;
    auto* config = static_cast<IVSysConfigInterface*>(component);
    CVString documents;
    _tavin_vi::V_GetDocumentDir(documents);
    const CVString folder = documents + kSysConfigFolder;
    // When Init fails, the component is released here, so sysConfig_ is only ever set to a store
    // that opened.
    if (!config->Init(folder, CVString(kSysConfigStore), CVString("fifo"), kSysConfigMemoryCount,
                      kSysConfigFileCount, kSysConfigSizeLimit, folder + kSysConfigLegacyFile)) {
        config->Release();
        return false;
    }
    sysConfig_ = config;
    return true;
}

bool CAppMan::InitNetworkDetect() {
    if (networkDetect_) return true;
    CNetworkDetectEngine::SetServiceBase(host_.networkProbeBase);
    CVComServer::RegisterComponent(CVString(kNetworkDetectComponent), CNetworkDetectEngine::CreateInstance);
    IVInterface* component = nullptr;
    if (CVComServer::CreateInstance(CVString(kNetworkDetectComponent), CVString(kNetworkDetectInterface),
                                    &component) == 0 &&
        component)
        networkDetect_ = static_cast<IVNetworkDetectInterface*>(component);
    // True also when a probe was already held; a failed creation leaves networkDetect_ null, so a
    // later call tries again.
    return networkDetect_ != nullptr;
}

bool CAppMan::Start() {
    // When the HTTP layer cannot start, everything InitComponents got is released.
    if (!_tavin_vi::CVHttpClient::GlobalInit()) {
        ReleaseComponents();
        return false;
    }
    // The observers are attached only after the HTTP layer is up, so a failed Start attaches none.
    _tavin_vi::CVMsg::AttachMsgObserver(kNetworkStateMessage, this);
    _tavin_vi::CVMsg::AttachMsgObserver(kEngineStateMessage, this);
    return true;
}

bool CAppMan::Stop() {
    // Nothing here is checked; the result is always true.
    _tavin_vi::CVHttpClient::GlobalUnInit();
    _tavin_vi::CVMsg::DetachMsgObserver(kNetworkStateMessage, this);
    _tavin_vi::CVMsg::DetachMsgObserver(kEngineStateMessage, this);
    return true;
}

int CAppMan::Update(void*, uint32_t, int64_t, int64_t) { return 0; }

bool CAppMan::OnNetworkStateChanged(const CVString& key, const CVString& value) {
    // Goes through CreateCommonMemCache, not InitCommonMemCache, so a cache made here has no
    // device parameters until InitCommonMemCache runs.
    if (!CreateCommonMemCache()) return false;
    memCache_->SetString(key, value);
    return true;
}

// Every pointer is nulled, so calling this again does nothing more, and a later InitComponents or
// InitNetworkDetect makes new components.
int CAppMan::ReleaseComponents() {
    ReleaseAndForget(memCache_);
    ReleaseAndForget(networkDetect_);
    ReleaseAndForget(sysConfig_);
    owner_ = nullptr;
    return 1;
}

}  // namespace _tavin_framework
