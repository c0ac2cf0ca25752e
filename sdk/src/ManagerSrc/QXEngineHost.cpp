/*
 * Describes the host to the engine in three records, all strings in UTF-16. The platform record
 * holds the resource, document and cache folders, the main screen's size and scale, and the system
 * version. The server hosts come from the settings' map server URL. The app manager's host record
 * holds the channel, device model, bundle, device identifier, both screen scales and the probe
 * base. When a main run loop exists, the engine's main-thread poster is set to queue tasks on that
 * loop.
 */
#include "ManagerSrc/QXEngineHost.h"

#include <foundation/AppFolders.h>
#include <foundation/RunLoop.h>

#include <string>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "DeviceSrc/QXSDKUDID.h"
#include "ToolsSrc/QXSDKHost.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "framework/map/appman/AppMan.h"
#include "ui/Screen.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VPlatform.h"

namespace sdk {
namespace {

using _tavin_vi::CVString;

// The UTF-8 byte length is passed explicitly, so the conversion does not depend on a terminator.
CVString Utf16(const std::string& text) { return _tavin_vi::CVCMMap::Utf8ToUnicode(text.data(), int(text.size())); }

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void postToMainLoop(_tavin_vi::VMainTask task) {
    // Posted from the main thread too: the engine expects its messages later, never inside
    // the call that posts them.
    if (foundation::RunLoop::isMainThread()) foundation::RunLoop::main().post(std::move(task));
    else foundation::runOnMainThread(std::move(task));
}

}  // namespace

void QXInstallEngineHost() {
    const foundation::AppFolders folders = foundation::AppFolders::shared();
    const ui::Screen& screen = ui::Screen::main();

    _tavin_vi::VPlatformInfo platform;
    platform.resourceDir = Utf16(QXSDKHost::mainBundlePath().string());
    platform.documentDir = Utf16(folders.documents().string());
    platform.cacheDir = Utf16(folders.caches().string());
    platform.screenWidthPt = float(screen.bounds().width);
    platform.screenHeightPt = float(screen.bounds().height);
    platform.screenScale = float(screen.scale());
    platform.systemVersion = Utf16(QXSDKDeviceInfo::getSystemVersion());
    _tavin_vi::V_SetPlatformInfo(platform);

    // Without a main run loop, no poster is set here.
    if (foundation::RunLoop::hasMain()) _tavin_vi::V_SetMainPoster(postToMainLoop);

    const CVString server = Utf16(withoutTrailingSlash(QXSDKHost::settings().mapServerUrl));
    // The stripped server URL fills the first five host slots, and the sixth is left empty.
    _tavin_framework::CBVDBUrlComposer::SetServerHosts({server, server, server, server, server, {}});

    _tavin_framework::tagAppManHostInfo host;
    host.channel = Utf16(QXSDKDeviceInfo::getChannelID());
    host.deviceModel = Utf16(QXSDKDeviceInfo::platform());
    // The host record reuses the platform record's system version and screen size, so the two
    // agree.
    host.systemVersion = platform.systemVersion;
    host.bundleId = Utf16(QXSDKDeviceInfo::getBundleID());
    host.deviceId = Utf16(QXSDKUDID::identifier());
    // Two scales are passed: the SDK scale comes from the device info's retina scale, and the
    // other comes from the main screen.
    host.sdkScreenScale = float(QXSDKDeviceInfo::retinaScreenScale());
    host.screenScale = float(screen.scale());
    host.screenWidthPt = platform.screenWidthPt;
    host.screenHeightPt = platform.screenHeightPt;
    // The network probe base is the same stripped server URL.
    host.networkProbeBase = server;
    _tavin_framework::CAppMan::GetInstance()->SetHostInfo(host);
}

}  // namespace sdk
