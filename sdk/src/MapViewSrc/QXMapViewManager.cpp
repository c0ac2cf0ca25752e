/*
 * Creates and coordinates the engine's map controls for every map view in the process. The first
 * view gets a freshly registered and created control. Later views get controls spawned from a
 * listed view's control, and each control starts with the same bundle of folders, screen size,
 * density and cache limits. The list of views drives a single repeating main run-loop timer that
 * makes each listed view draw, and that timer stops once no listed view is on screen. Life-cycle
 * calls fan out to every listed view's controller, and an observer made with the first control
 * reposts selected engine messages on the SDK notification centre.
 */
#include "MapViewSrc/QXMapViewManager.h"

#include <foundation/AppFolders.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DeviceSrc/HardwareInfo.h"
#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/MapController.h"
#include "MapViewSrc/MapView.h"
#include "ToolsSrc/QXAppTools.h"
#include "framework/map/control/MapControl.h"
#include "framework/map/style/VStyle.h"
#include "ui/Screen.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vbase/VCMMap.h"

namespace sdk {

using _tavin_framework::IVMapbaseInterface;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

// Converts UTF-8 text to the engine's string type, passing the text's byte count explicitly.
CVString Utf16(const std::string& text) { return _tavin_vi::CVCMMap::Utf8ToUnicode(text.data(), int(text.size())); }

// A folder's path with the trailing slash the engine joins names to.
CVString FolderOf(const std::filesystem::path& path) {
    std::string text = path.string();
    // Adds the slash only when it is missing, so "docs" and "docs/" both give "docs/".
    if (text.empty() || text.back() != '/') text += '/';
    return Utf16(text);
}

// The devices whose frames come every second display refresh: the first iPhones, the 3G
// and 3GS, and the first four iPod touch generations.
bool pacedEverySecondRefresh(int platformType) {
    return (platformType >= 5 && platformType <= 8) || (platformType >= 11 && platformType <= 14);
}

}  // namespace

// --- the engine message record ---

foundation::Value _MsgParam_t::userInfo() const {
    // Packs the three numbers into a dictionary so they travel through the notification centre; of
    // reads them back under the same keys.
    return foundation::Value::dictionary({{"msgId", msgId}, {"wparam", wparam}, {"lparam", lparam}});
}

_MsgParam_t _MsgParam_t::of(const foundation::Notification& notification) {
    _MsgParam_t param;
    // The notification's sender is the control that posted the message; const is dropped so the
    // record can carry it as a plain pointer.
    param.ptr = const_cast<void*>(notification.sender);
    // Values narrow back to the record's 32-bit fields, matching what Update stored.
    param.msgId = uint32_t(notification.userInfo["msgId"].integerValue());
    param.wparam = uint32_t(notification.userInfo["wparam"].integerValue());
    param.lparam = int32_t(notification.userInfo["lparam"].integerValue());
    return param;
}

// --- the message observer ---

QXMapMsgObserver::QXMapMsgObserver() {
    // Registers for each relayed id; the destructor detaches exactly the same ids, so both loops
    // follow kRelayed.
    for (uint32_t id : kRelayed) _tavin_vi::CVMsg::AttachMsgObserver(id, this);
}

QXMapMsgObserver::~QXMapMsgObserver() {
    for (uint32_t id : kRelayed) _tavin_vi::CVMsg::DetachMsgObserver(id, this);
}

int QXMapMsgObserver::Update(void* sender, uint32_t msgId, int64_t wparam, int64_t lparam) {
    // An id outside kRelayed is answered with 0 and posts nothing.
    if (std::find(std::begin(kRelayed), std::end(kRelayed), msgId) == std::end(kRelayed)) return 0;
    // wparam and lparam are cut to 32 bits here, the width that the record and its user info
    // carry.
    const _MsgParam_t param{sender, msgId, uint32_t(wparam), int32_t(lparam)};
    TVQNotificationCenter::sharedInstance().defaultCenter().post(kTVQBasemapEngineMessage, sender, param.userInfo());
    return msgId == 65289 ? 0 : 1;
}

// --- the manager ---

QXMapViewManager& QXMapViewManager::sharedInstance() {
    // First use creates the manager; it is never deleted, so its observer and timer are never torn
    // down.
    static QXMapViewManager* manager = new QXMapViewManager;  // lives for the process, as the engine's observer
    return *manager;
}

CVBundle QXMapViewManager::initBundle() {
    const foundation::AppFolders folders = foundation::AppFolders::shared();
    const double scale = QXSDKDeviceInfo::retinaScreenScale();
    const bool high = scale > 1;
    const char* density = high ? "h/" : "l/";
    const ui::Rect screen = ui::Screen::main().bounds();
    // The size is taken in points with 20 removed from the height, then turned into pixels on a
    // scaled screen. For example, a 320×480 screen at scale 2 gives 640×920.
    int width = int(screen.width), height = int(screen.height - 20.0);
    if (high) {
        width = int(width * scale);
        height = int(height * scale);
    }
    const CVString documents = FolderOf(folders.documents()), caches = FolderOf(folders.caches());

    CVBundle params;
    // Each data root joins the documents or caches folder with a subfolder and, for most roots,
    // the density folder "h/" or "l/".
    params.SetString(CVString("cfgdataroot"), documents + "cfg/" + density);
    params.SetString(CVString("vmpdataroot"), documents + "vmp/" + density);
    params.SetString(CVString("tmpdataroot"), caches + "OnlineMapCache/");
    params.SetString(CVString("tmpdatapast"), caches + "vmp/" + density);
    params.SetString(CVString("importroot"), documents + "TavinMap/vmp/" + density);
    params.SetString(CVString("stylerespath"), documents + "cfg/a/");
    CVBundle viewSize;
    viewSize.SetInt(CVString("cx"), width);
    viewSize.SetInt(CVString("cy"), height);
    params.SetBundle(CVString("viewsize"), viewSize);
    // On a scaled screen 163 is multiplied by the scale, so scale 2 gives 326 and scale 3 gives
    // 489; scale 1 keeps 163.
    params.SetInt(CVString("ndpi"), high ? int(scale * 163) : 163);
    params.SetFloat(CVString("fdpi"), high ? 320.0f : 160.0f);
    params.SetInt(CVString("maptmpmax"), 20971520);
    params.SetInt(CVString("domtmpmax"), 52428800);
    params.SetInt(CVString("itstmpmax"), 5242880);
    params.SetInt(CVString("ssgtmpmax"), 52428800);
    return params;
}

IVMapbaseInterface* QXMapViewManager::creatFirstMapControl() {
    using _tavin_vi::CVComServer;
    CVComServer::RegisterComponent(CVString(_tavin_framework::CVStyle::kComponentName),
                                   _tavin_framework::CVStyle::CreateInstance);
    CVComServer::RegisterComponent(CVString(_tavin_framework::CVMapControl::kComponentName),
                                   _tavin_framework::CVMapControl::CreateInstance);
    _tavin_framework::IVInterface* created = nullptr;
    // A non-zero result or a null interface returns null here, leaving firstMapControl_, the
    // observer and the frame pacing as they were.
    if (CVComServer::CreateInstance(CVString(_tavin_framework::CVMapControl::kComponentName),
                                    CVString(_tavin_framework::CVMapControl::kInterfaceName), &created) != 0 ||
        !created)
        return nullptr;
    firstMapControl_ = static_cast<IVMapbaseInterface*>(created);
    // initResources reads firstMapControl_, so the control must be stored before this call.
    initResources();
    // Only one observer is ever made, even when a first control is created again after
    // removeMapViewInManager has cleared the old one.
    if (!mapMsgObserver_) mapMsgObserver_ = new QXMapMsgObserver;
    initMapDrawFreshParam();
    return firstMapControl_;
}

void QXMapViewManager::initResources() {
    if (!firstMapControl_) return;
    firstMapControl_->Init(initBundle());
    const std::filesystem::path documents = foundation::AppFolders::shared().documents();
    for (const char* folder : {"cfg", "vmp", "TavinMap"})
        QXAppTools::addSkipBackupAttributeToItemAtURL((documents / folder).string());
}

IVMapbaseInterface* QXMapViewManager::getCMapControlWithMapView(MapView& view) {
    // A listed view already has its control through its controller, so no new control is made.
    if (std::find(mapViewList_.begin(), mapViewList_.end(), &view) != mapViewList_.end())
        return view.controller() ? view.controller()->getCMapControl() : nullptr;
    if (!mapViewList_.empty()) {
        // Further controls are spawned from the first listed view's control rather than from
        // firstMapControl_, which removeMapViewInManager may have cleared.
        MapController* first = mapViewList_.front()->controller();
        IVMapbaseInterface* existing = first ? first->getCMapControl() : nullptr;
        IVMapbaseInterface* control = existing ? existing->CreateMapControl() : nullptr;
        // The view is listed even when no control could be made, so a null result still leaves it
        // in the list.
        addMapViewInManager(view);
        // Each spawned control gets its own start bundle, just as the first control gets one in
        // initResources.
        if (control) control->Init(initBundle());
        return control;
    }
    // With no view listed, a first control is made again, which repeats the component registration
    // and the resource set-up.
    IVMapbaseInterface* control = creatFirstMapControl();
    addMapViewInManager(view);
    return control;
}

bool QXMapViewManager::addMapViewInManager(MapView& view) {
    // A duplicate is refused, so each view appears at most once in the list.
    if (std::find(mapViewList_.begin(), mapViewList_.end(), &view) != mapViewList_.end()) return false;
    mapViewList_.push_back(&view);
    return true;
}

bool QXMapViewManager::removeMapViewInManager(MapView& view) {
    const auto it = std::find(mapViewList_.begin(), mapViewList_.end(), &view);
    if (it == mapViewList_.end()) return false;
    mapViewList_.erase(it);
    // The view's controller releases its control: the first control is not kept past it.
    if (view.controller() && view.controller()->getCMapControl() == firstMapControl_) firstMapControl_ = nullptr;
    return true;
}

void QXMapViewManager::initMapDrawFreshParam() {
    const bool slow = pacedEverySecondRefresh(HardwareInfo::platformType());
    // For example, on platform 6 the interval is 2, so the link fires every 2/60 s, and the
    // refresh count is 10; other platforms get 1/60 s and 3.
    animationFrameInterval_ = slow ? 2 : 1;
    refreshMaxCount_ = slow ? 10 : 3;
}

void QXMapViewManager::drawStart() {
    // A running link is kept rather than replaced, so repeated calls from views and setters do
    // nothing beyond this check.
    if (isBackGround_ || displayLink_.isValid()) return;
    // The lambda captures this, and that stays valid because the manager is never destroyed.
    displayLink_ = foundation::RunLoop::main().addRepeatingTimer(
        kDisplayRefreshSeconds * double(animationFrameInterval_), [this] { dramMapViews(); });
}

void QXMapViewManager::drawStop() {
    // A controller whose draw flag is 1 counts as still drawing and keeps the link alive.
    if (mapViewList_.size() >= 2 && !isBackGround_) {
        for (MapView* view : mapViewList_)
            if (view->controller() && view->controller()->drawFlag() == 1) return;
    }
    displayLink_.invalidate();
}

void QXMapViewManager::dramMapViews() {
    if (isBackGround_) return;
    // The link paces the views on screen. With none there (their screens left, or gone, while
    // it ran; a view off screen still asks for frames as its pins are taken off) it stops until
    // a view asks again, or it would wake the program sixty times a second for nothing.
    if (std::none_of(mapViewList_.begin(), mapViewList_.end(), [](const MapView* view) { return view->isOnScreen(); })) {
        displayLink_.invalidate();
        return;
    }
    // A view may leave the list while another draws.
    const std::vector<MapView*> views = mapViewList_;
    for (MapView* view : views)
        if (std::find(mapViewList_.begin(), mapViewList_.end(), view) != mapViewList_.end()) view->drawFrame();
}

template <class Call>
void QXMapViewManager::forEachController(Call call) {
    // Views without a controller are skipped.
    for (MapView* view : mapViewList_)
        if (MapController* controller = view->controller()) call(*controller);
}

void QXMapViewManager::OnPause() { forEachController([](MapController& c) { c.OnPause(); }); }
void QXMapViewManager::OnResume() { forEachController([](MapController& c) { c.OnResume(); }); }
void QXMapViewManager::OnForeground() { forEachController([](MapController& c) { c.OnForeground(); }); }
void QXMapViewManager::OnBackground() { forEachController([](MapController& c) { c.OnBackground(); }); }

void QXMapViewManager::setIsBackGround(bool background) {
    // The flag also makes drawStart do nothing and makes each tick return early while the
    // application is in the background.
    isBackGround_ = background;
    if (background) OnPause();
    else OnResume();
}

}  // namespace sdk
