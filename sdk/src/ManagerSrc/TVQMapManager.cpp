/*
 * Brings the map engine up and down for the process. The constructor installs the engine host and
 * builds a reachability watch on the host part of the configured map server address. It then
 * installs the resource pack when needed and has the engine manager create its components with
 * this object. Change notifications for the watch arrive on the SDK's private centre and call
 * reachabilityChanged, which passes a "net" value to the engine. The destructor works in reverse
 * order: it drops the observer before the watch it filters on, stops the engine, then releases the
 * components.
 */
#include "ManagerSrc/TVQMapManager.h"

#include <foundation/Url.h>

#include <cstdio>

#include "ConfigSrc/systemConfigModel.h"
#include "ManagerSrc/QXEngineHost.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "ToolsSrc/QXSDKHost.h"
#include "framework/map/appman/AppMan.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VPlatform.h"

namespace sdk {
namespace {

using _tavin_framework::CAppMan;
using _tavin_vi::CVString;

// An address that does not parse gives an empty host instead of failing.
std::string hostOf(const std::string& url) {
    const auto parsed = foundation::Url::parse(url);
    return parsed ? parsed->host() : std::string();
}

}  // namespace

TVQMapManager::TVQMapManager() {
    QXInstallEngineHost();
    const QXSDKHostSettings& settings = QXSDKHost::settings();
    m_hostReach = QXReachability::reachabilityWithHostName(hostOf(settings.mapServerUrl), settings.reachabilityFlags);
    // Without a watch there is no observer, so this manager never reports a network change to the
    // engine.
    if (m_hostReach) {
        // Only this manager's own watch speaks for the map server's host.
        reachabilityObserver_ = TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
            kTVQNetworkReachabilityChangedNotification, m_hostReach.get(),
            [this](const foundation::Notification&) { reachabilityChanged(); });
        // The watch starts only after the observer is registered, so a change reported at start
        // already has a listener.
        m_hostReach->startNotifer();
    }
    installResourcePackWhenNeeded();
    CAppMan::GetInstance()->InitComponents(this);
}

TVQMapManager::~TVQMapManager() {
    // The observer's callback captures this, so it is removed before the watch it was registered
    // against is destroyed.
    reachabilityObserver_.remove();
    m_hostReach.reset();
    stop();
    CAppMan::GetInstance()->ReleaseComponents();
}

void TVQMapManager::installResourcePackWhenNeeded() {
    CVString documents;
    _tavin_vi::V_GetDocumentDir(documents);
    systemConfigModel& config = systemConfigModel::getInstance();
    const bool installed = _tavin_vi::CVFile::IsFileExist(documents + "cfg/a/ResPack.rs");
    // Installation is skipped only when the pack file exists and the stored version is not below
    // kResPackVersion. A present file with an older stored version is reinstalled.
    if (installed && config.getStringValuebyKey(systemConfigModel::kResPackVersionKey) >= kResPackVersion) return;
    int version = 0;
    CAppMan::GetInstance()->InitResourcePaths(version);
    char text[32];
    std::snprintf(text, sizeof text, "%f", double(kResPackVersion));
    config.setStringValue(text, systemConfigModel::kResPackVersionKey);
}

bool TVQMapManager::start() { return CAppMan::GetInstance()->Start(); }

bool TVQMapManager::stop() { return CAppMan::GetInstance()->Stop(); }

void TVQMapManager::reachabilityChanged() {
    if (!m_hostReach) return;
    // Only status 1 counts as reachable; every other status reports "0".
    const char* net = m_hostReach->currentReachabilityStatus() == 1 ? "1" : "0";
    CAppMan::GetInstance()->OnNetworkStateChanged(CVString("net"), CVString(net));
}

}  // namespace sdk
